#pragma once

#include <string_view>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace collector {

// The game built for the browser posts from a page: the browser sends the batch only when the
// collector allows that page's origin (CORS). Pages served from this machine are allowed; any
// other origin gets no CORS answer, so its batches never leave the browser.

// "http(s)://localhost", "http(s)://127.x.x.x" or "http(s)://[::1]", with or without a port.
bool IsLoopbackOrigin(std::string_view origin);

// Adds the CORS headers for a request from a loopback page (its Origin header) to the answer:
// the origin allowed, and for a preflight the method and the kit's headers. Others are left as is.
void AnswerCors(const httplib::Request& request, httplib::Response& response);

} // namespace collector
