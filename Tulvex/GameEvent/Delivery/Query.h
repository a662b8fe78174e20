#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/engine/Task.h"

namespace platform {
class WebRequest;
}

namespace tulvex {

// One HTTP request to the event endpoint with the kit's identification headers. GET and POST only
// build the task; the caller starts it on one of its components. The outcome reaches the caller
// through the result callback on the frame the response is seen; the request is released on every
// way out of the task, and disposing of a waiting task aborts it without a callback.
class Query {
public:
  class Result {
  public:
    Result(bool isSuccess, std::optional<std::string> resultString);

    std::optional<std::string> ResponseString; // set only on success
    std::optional<std::string> ErrorString;    // set only on failure
    bool IsSuccess = false;
    // What a caller needs to decide on a retry: the HTTP status (0 when no response came) and
    // the "Retry-After" header of the response (empty when it had none).
    long ResponseCode = 0;
    std::string RetryAfter;
  };

  using ResultCallback = std::function<void(const Result&)>;
  using CustomHeadersCallback = std::function<void(platform::WebRequest&)>;

  Query() = default;

  // `callback` is required: throws std::invalid_argument without one.
  static platform::Task GET(std::string uri, std::string xAppKey, ResultCallback callback,
                            CustomHeadersCallback customHeadersCallback = {});
  // A POST keeps this much of the answer's body, and fails when the body goes beyond the
  // longest.
  static constexpr size_t kKeptAnswerBytes = 4 * 1024;
  static constexpr size_t kLongestAnswerBytes = 64 * 1024;
  // `parameters` is the body, sent as its UTF-8 bytes exactly. Both callbacks may be empty.
  static platform::Task POST(std::string uri, std::string parameters, std::string xAppKey,
                             ResultCallback callback = {},
                             CustomHeadersCallback customHeadersCallback = {});

  // The same POST, headers and body, as a request the page may leave behind as it closes
  // (platform::WebRequest::SendLeftBehind): no task, no answer. False when it cannot go so.
  static bool POSTLeftBehind(std::string uri, std::string parameters, std::string xAppKey,
                             CustomHeadersCallback customHeadersCallback = {});
  // The outcome of a request that is done, as the result callback is given it.
  static Result ResultOf(const platform::WebRequest& request);

private:
  static platform::Task Run(platform::WebRequest request, std::string xAppKey,
                            ResultCallback callback, CustomHeadersCallback customHeadersCallback);
  static void AddCustomHeaders(platform::WebRequest& request, const std::string& xAppKey);
  static std::string GetDeviceType();
};

} // namespace tulvex
