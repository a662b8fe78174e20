/*
 * Checks how the Java bridge answers for java.util.Locale out of the process's own LC_ALL,
 * LC_MESSAGES and LANG. The locale tests set these variables through LocaleEnvironment, fetch the
 * default Locale object and compare the strings it returns. The environment is shared by the whole
 * process, so a value left behind would change the answer in later tests. The last test covers
 * class and method names that the bridge refuses.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/device/AndroidJavaClass.h"

using namespace platform;

namespace {

// Sets the three locale variables for one test and puts the old values back afterwards.
class LocaleEnvironment {
public:
  // The text is copied at once, because a later setenv may invalidate the pointer getenv returned.
  // An unset variable stays nullopt, which keeps it apart from one set to an empty string.
  LocaleEnvironment() {
    for (int i = 0; i < 3; ++i)
      if (const char* v = std::getenv(kNames[i])) saved_[i] = v;
  }
  // A variable that was unset before goes through nullptr to unsetenv, so it ends up unset again
  // and not empty.
  ~LocaleEnvironment() {
    for (int i = 0; i < 3; ++i) Set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
  }
  static void Set(const char* name, const char* value) {
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  // The index ties each name to its slot in saved_, so both arrays need the same length and order.
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};

private:
  std::optional<std::string> saved_[3];
};

std::string DefaultCountry() {
  return AndroidJavaClass("java.util.Locale")
      .CallStatic<AndroidJavaObject>("getDefault")
      .Call<std::string>("getCountry");
}

struct LocaleCase {
  const char* lcAll; // nullptr: unset
  const char* lcMessages;
  const char* lang;
  const char* country;
};

class LocaleCountryTest : public ::testing::TestWithParam<LocaleCase> {
protected:
  // GoogleTest builds a new fixture for each parameter, so the saving and restoring happen around
  // every single case.
  LocaleEnvironment env;
};

TEST_P(LocaleCountryTest, GetCountryGivesTheTerritoryOfTheDecidingVariable) {
  const LocaleCase c = GetParam();
  LocaleEnvironment::Set("LC_ALL", c.lcAll);
  LocaleEnvironment::Set("LC_MESSAGES", c.lcMessages);
  LocaleEnvironment::Set("LANG", c.lang);
  EXPECT_EQ(DefaultCountry(), c.country);
}

INSTANTIATE_TEST_SUITE_P(Variables, LocaleCountryTest,
                         ::testing::Values(LocaleCase{nullptr, nullptr, "fr_BE.UTF-8", "BE"},
                                           LocaleCase{nullptr, nullptr, "C", ""},
                                           LocaleCase{nullptr, nullptr, "POSIX", ""},
                                           LocaleCase{nullptr, nullptr, "C.UTF-8", ""},
                                           LocaleCase{nullptr, nullptr, nullptr, ""},
                                           LocaleCase{nullptr, nullptr, "en", ""},
                                           LocaleCase{nullptr, nullptr, "pt_br", "BR"},
                                           LocaleCase{nullptr, nullptr, "sr_RS@latin", "RS"},
                                           LocaleCase{nullptr, "de_AT.UTF-8", "fr_BE.UTF-8", "AT"},
                                           LocaleCase{"C", "de_AT.UTF-8", "fr_BE.UTF-8", ""},
                                           LocaleCase{"it_CH", "de_AT.UTF-8", "fr_BE.UTF-8", "CH"},
                                           // An empty variable counts as unset.
                                           LocaleCase{"", "", "fr_BE.UTF-8", "BE"}));

TEST(AndroidJavaBridgeTest, TheLocaleObjectAlsoAnswersItsLanguage) {
  LocaleEnvironment env;
  // LC_ALL alone is enough here, since it decides over the other two whatever they hold.
  LocaleEnvironment::Set("LC_ALL", "fr_BE.UTF-8");
  AndroidJavaObject locale =
      AndroidJavaClass("java.util.Locale").CallStatic<AndroidJavaObject>("getDefault");
  EXPECT_EQ(locale.className(), "java.util.Locale");
  EXPECT_EQ(locale.Call<std::string>("getLanguage"), "fr");
  EXPECT_EQ(locale.Call<std::string>("toString"), "fr_BE");
  // The object keeps the locale it was made with, as a Java Locale value does.
  LocaleEnvironment::Set("LC_ALL", "de_AT");
  EXPECT_EQ(locale.Call<std::string>("getCountry"), "BE");
}

TEST(AndroidJavaBridgeTest, UnknownClassesAndMethodsThrow) {
  // A class name is refused on construction, while a method name is refused when it is called.
  EXPECT_THROW(AndroidJavaClass("android.os.Build"), std::runtime_error);
  AndroidJavaClass locale("java.util.Locale");
  EXPECT_THROW(locale.CallStatic<AndroidJavaObject>("getAvailableLocales"), std::runtime_error);
  AndroidJavaObject object = locale.CallStatic<AndroidJavaObject>("getDefault");
  EXPECT_THROW(object.Call<std::string>("getDisplayCountry"), std::runtime_error);
}

} // namespace
