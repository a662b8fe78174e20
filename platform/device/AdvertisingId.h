#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform {

// The device's advertising identifier. On the desktop it is a random UUID kept in the file
// "advertising_id" of the persistent data folder, so it stays the same across runs.
class AdvertisingId {
public:
  using Handler = std::function<void(std::optional<std::string> identifier, bool trackingEnabled,
                                     std::string error)>;

  // Answers once, on a later frame of the running engine, as a phone's platform would: the
  // handler never runs within this call. Needs a running engine.
  static void RequestAdvertisingIdentifierAsync(Handler handler);

  struct Answer {
    std::optional<std::string> identifier;
    bool trackingEnabled = true;
    std::string error;
  };
  // Test hooks. A set answer replaces the stored id in every later request; "never" drops the
  // requests unanswered. Both are read when a request is made.
  static void SetTestAnswer(std::optional<Answer> answer);
  static void SetNeverAnswer(bool never);
  static void ResetTestHooks(); // also sets the request count back to 0
  static int requestCount();
};

} // namespace platform
