#include "Tulvex/GameEvent/Delivery/Query.h"

#include <stdexcept>
#include <utility>

#include "platform/engine/Application.h"
#include "platform/net/WebRequest.h"

namespace tulvex {

using platform::WebRequest;

Query::Result::Result(bool isSuccess, std::optional<std::string> resultString)
    : IsSuccess(isSuccess) {
  if (isSuccess)
    ResponseString = std::move(resultString);
  else
    ErrorString = std::move(resultString);
}

platform::Task Query::GET(std::string uri, std::string xAppKey, ResultCallback callback,
                          CustomHeadersCallback customHeadersCallback) {
  if (!callback) throw std::invalid_argument("Query.GET needs a result callback");
  WebRequest request(std::move(uri), "GET");
  request.SetDownloadBuffer(true);
  return Run(std::move(request), std::move(xAppKey), std::move(callback),
             std::move(customHeadersCallback));
}

platform::Task Query::POST(std::string uri, std::string parameters, std::string xAppKey,
                           ResultCallback callback, CustomHeadersCallback customHeadersCallback) {
  WebRequest request(std::move(uri), "POST");
  // Our text is UTF-8 already; it goes out byte for byte, with nothing put in front.
  request.SetUploadData(std::move(parameters));
  request.SetDownloadBuffer(true);
  // The kit reads nothing of an answer but its status: a few KB are kept for a log line, and
  // a body that goes on and on fails the post instead of filling the memory.
  request.SetDownloadLimits(kKeptAnswerBytes, kLongestAnswerBytes);
  return Run(std::move(request), std::move(xAppKey), std::move(callback),
             std::move(customHeadersCallback));
}

// The request lives in the task's frame, so it is released (and a running transfer aborted)
// whichever way the task ends: after the callback, on an error, or when it is stopped.
platform::Task Query::Run(WebRequest request, std::string xAppKey, ResultCallback callback,
                          CustomHeadersCallback customHeadersCallback) {
  AddCustomHeaders(request, xAppKey);
  if (customHeadersCallback) customHeadersCallback(request);
  co_await request.Send();
  if (!callback) co_return;
  callback(ResultOf(request));
}

bool Query::POSTLeftBehind(std::string uri, std::string parameters, std::string xAppKey,
                           CustomHeadersCallback customHeadersCallback) {
  if (!WebRequest::CanSendLeftBehind()) return false;
  WebRequest request(std::move(uri), "POST");
  request.SetUploadData(std::move(parameters));
  AddCustomHeaders(request, xAppKey);
  if (customHeadersCallback) customHeadersCallback(request);
  return request.SendLeftBehind();
}

Query::Result Query::ResultOf(const WebRequest& request) {
  const bool failed = request.result() != WebRequest::Result::Success;
  Result result(!failed, failed ? request.error() : request.text());
  result.ResponseCode = request.responseCode();
  result.RetryAfter = request.GetResponseHeader("Retry-After");
  return result;
}

void Query::AddCustomHeaders(WebRequest& request, const std::string& xAppKey) {
  const std::string version = platform::Application::version();
  request.SetRequestHeader("Content-Type", "application/json");
  request.SetRequestHeader("X-Device-Type", GetDeviceType());
  request.SetRequestHeader("X-App-Version", version);
  request.SetRequestHeader("X-App-Key", xAppKey);
  request.SetRequestHeader("User-Agent", platform::Application::identifier() + "-" +
                                             GetDeviceType() + "-" + version);
}

std::string Query::GetDeviceType() { return "android"; }

} // namespace tulvex
