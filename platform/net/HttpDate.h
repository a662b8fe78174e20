#pragma once

#include <optional>
#include <string>

namespace platform {

// Seconds since 1970 of an HTTP date ("Wed, 21 Oct 2015 07:28:00 GMT"), or none when the text is
// not one. libcurl reads it on the desktop, the browser's date parser in a page.
std::optional<double> HttpDateSeconds(const std::string& text);

} // namespace platform
