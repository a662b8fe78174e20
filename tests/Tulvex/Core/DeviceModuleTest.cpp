/*
 * Checks the manager that `DeviceModule` hands out: its country comes from the locale variables,
 * its type from the model the platform reports, and its platform answers are fixed. The locale
 * tests set the environment first and ask the module for a manager afterwards, because the country
 * is read during that call and then kept by the manager. `LocaleEnvironment` guards the
 * process-wide variables those tests change.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "Tulvex/Core/DeviceManagerImpl.h"
#include "Tulvex/Core/DeviceModule.h"
#include "platform/device/SystemInfo.h"

using tulvex::DeviceManager;
using tulvex::DeviceModule;
using tulvex::DeviceTarget;
using tulvex::RuntimeType;

namespace {

// Sets the locale variables for one test and puts the old values back afterwards.
class LocaleEnvironment {
public:
  // An empty optional records that a variable was not set at all, which differs from one set to an
  // empty text.
  LocaleEnvironment() {
    for (int i = 0; i < 3; ++i)
      if (const char* v = std::getenv(kNames[i])) saved_[i] = v;
  }
  // The environment belongs to the whole process, so without this the last locale of a test would
  // reach the tests run after it.
  ~LocaleEnvironment() {
    for (int i = 0; i < 3; ++i) Set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
  }
  // Only `lcAll`, `lcMessages` and `lang` set; nullptr leaves a variable unset.
  void Use(const char* lcAll, const char* lcMessages, const char* lang) {
    Set("LC_ALL", lcAll);
    Set("LC_MESSAGES", lcMessages);
    Set("LANG", lang);
  }

private:
  static void Set(const char* name, const char* value) {
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::optional<std::string> saved_[3];
};

// `LC_ALL` wins over `LC_MESSAGES`, which wins over `LANG`: with fr_BE and en_US both set the
// answer is BE. Encoding and modifier are dropped, pt_br gives BR, and a locale without a country
// part, or no locale at all, gives an empty text.
TEST(DeviceModuleTest, TheCountryIsTheUpperCaseCountryOfTheLocale) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* country;
  };
  const Case cases[] = {
      {"fr_BE.UTF-8", nullptr, "en_US.UTF-8", "BE"},
      {nullptr, "pt_br", "en_US.UTF-8", "BR"},
      {nullptr, nullptr, "de_AT.ISO-8859-1@euro", "AT"},
      {nullptr, nullptr, "fr", ""},
      {"C.UTF-8", nullptr, nullptr, ""},
      {nullptr, nullptr, nullptr, ""},
  };
  LocaleEnvironment env;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lcMessages ? c.lcMessages : "-") +
                 " " + (c.lang ? c.lang : "-"));
    env.Use(c.lcAll, c.lcMessages, c.lang);
    EXPECT_EQ(DeviceModule().ProvideDeviceManager()->GetDeviceCountry(), c.country);
  }
}

TEST(DeviceModuleTest, TheDeviceTypeIsTheModelTheMachineReports) {
  EXPECT_EQ(DeviceModule().ProvideDeviceManager()->GetDeviceType(),
            platform::SystemInfo::deviceModel());
}

TEST(DeviceModuleTest, EachCallReadsTheDeviceAgainAndGivesANewManager) {
  LocaleEnvironment env;
  DeviceModule module;
  env.Use("fr_BE.UTF-8", nullptr, nullptr);
  auto first = module.ProvideDeviceManager();
  auto second = module.ProvideDeviceManager();
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(first->GetDeviceType(), second->GetDeviceType());
  EXPECT_EQ(second->GetDeviceCountry(), "BE");

  // The same module now has to give NL, so it may not cache the country between calls.
  env.Use("nl_NL.UTF-8", nullptr, nullptr);
  EXPECT_EQ(module.ProvideDeviceManager()->GetDeviceCountry(), "NL");
  EXPECT_EQ(first->GetDeviceCountry(), "BE") << "a manager keeps what it was given";
}

TEST(DeviceModuleTest, ThePlatformAnswersAreThoseOfAnAndroidBuildWhateverTheDevice) {
  tulvex::DeviceManagerImpl given("iPad8,1", "US");
  auto provided = DeviceModule().ProvideDeviceManager();
  for (DeviceManager* m : {static_cast<DeviceManager*>(&given), provided.get()}) {
    EXPECT_FALSE(m->IsIpad());
    EXPECT_FALSE(m->IsIphoneWithNotch());
    EXPECT_FALSE(m->IsEditor());
    EXPECT_FALSE(m->IsDevelopmentBuild());
    EXPECT_EQ(m->GetRuntimeType(), RuntimeType::Android);
    EXPECT_EQ(m->GetDeviceTarget(), DeviceTarget::Android);
  }
  EXPECT_EQ(given.GetDeviceType(), "iPad8,1");
  EXPECT_EQ(given.GetDeviceCountry(), "US");
  // Checked at compile time: a changed value of either `NotSupported`, or another underlying size,
  // stops the build.
  static_assert(static_cast<int32_t>(RuntimeType::NotSupported) == 3 &&
                static_cast<int32_t>(DeviceTarget::NotSupported) == 2 && sizeof(RuntimeType) == 4 &&
                sizeof(DeviceTarget) == 4);
}

} // namespace
