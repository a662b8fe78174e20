#pragma once

#include <string>

namespace fruitmerge {

// The manual page of `fruitmerge` (section 6, in roff), its options from the parser's table.
std::string ManPage(const std::string& version);

} // namespace fruitmerge
