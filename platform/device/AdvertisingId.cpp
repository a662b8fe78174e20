#include "platform/device/AdvertisingId.h"

#include <cctype>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/DataFolder.h"

namespace platform {
namespace {

const char* const kFileName = "advertising_id";

struct Hooks {
  std::optional<AdvertisingId::Answer> answer;
  bool never = false;
  int requests = 0;
};

Hooks& TestHooks() {
  static Hooks hooks;
  return hooks;
}

bool LooksLikeUuid(const std::string& s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

// Reads the stored id, or makes and stores a new one. A file that holds no id is kept aside
// and replaced.
AdvertisingId::Answer StoredAnswer() {
  try {
    std::string path = DataFolder::persistentDataPath() + "/" + kFileName;
    if (AtomicFile::Exists(path)) {
      std::string id;
      std::string fault = "holds no id";
      try {
        id = AtomicFile::ReadText(path, 4096);
      } catch (const AtomicFile::ReadError& e) {
        // Not damage: the file stays for the next start, and this run has an id of its own.
        Log::Warning(std::string("The advertising id file ") + e.what() +
                     "; left in place, this run uses an id of its own");
        return {NewUuidV4(), true, ""};
      } catch (const std::exception& e) {
        // A folder in its place, say, or a file that may not be read: as good as damaged.
        fault = std::string("cannot be read (") + e.what() + ")";
      }
      while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back()))) id.pop_back();
      if (LooksLikeUuid(id)) return {id, true, ""};
      std::string aside = AtomicFile::MoveAside(path);
      Log::Warning("The advertising id file " + path + " " + fault + "; kept aside as " + aside);
    }
    std::string id = NewUuidV4();
    AtomicFile::Write(path, id + "\n");
    return {id, true, ""};
  } catch (const std::exception& e) {
    // A folder that cannot be written (full, read-only): the id lasts for this run only, but
    // the run's events still carry one.
    Log::Warning(std::string("The advertising id cannot be stored (") + e.what() +
                 "); this run uses an id of its own");
    return {NewUuidV4(), true, ""};
  }
}

Task Deliver(AdvertisingId::Handler handler, std::optional<AdvertisingId::Answer> preset) {
  co_await NextFrame{};
  AdvertisingId::Answer answer = preset ? *preset : StoredAnswer();
  if (handler) handler(answer.identifier, answer.trackingEnabled, answer.error);
}

} // namespace

void AdvertisingId::RequestAdvertisingIdentifierAsync(Handler handler) {
  Engine& engine = Engine::Current();
  Hooks& hooks = TestHooks();
  ++hooks.requests;
  if (hooks.never) return;
  engine.tasks().Start(Deliver(std::move(handler), hooks.answer), nullptr);
}

void AdvertisingId::SetTestAnswer(std::optional<Answer> answer) {
  TestHooks().answer = std::move(answer);
}
void AdvertisingId::SetNeverAnswer(bool never) { TestHooks().never = never; }
void AdvertisingId::ResetTestHooks() { TestHooks() = Hooks{}; }
int AdvertisingId::requestCount() { return TestHooks().requests; }

} // namespace platform
