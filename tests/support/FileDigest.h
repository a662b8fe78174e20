#pragma once

#include <string>

namespace testsupport {

// The SHA-256 of a file's bytes in hex; empty when the file cannot be read.
std::string FileSha256(const std::string& path);

} // namespace testsupport
