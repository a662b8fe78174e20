#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// Whether JSON text opens more than `limit` arrays and objects inside one another, read in one
// pass without parsing: a parser builds every level before it can refuse the text, which costs
// hundreds of bytes a level for a file of nothing but "[".
bool JsonNestsDeeperThan(std::string_view text, size_t limit);

} // namespace platform
