#pragma once

#include <unordered_set>

namespace platform {

// In the browser the NetModule's "multi" is only the set of fetches in flight, for activeCount:
// the browser moves them along by itself.
class CurlMulti {
public:
  std::unordered_set<const void*> active;
};

} // namespace platform
