// Sha256 in the browser, where there is no libcrypto. Built instead of Sha256.cpp.
#include "platform/storage/Sha256.h"

#include "platform/storage/Sha256Portable.h"

namespace platform {

std::string Sha256::Hex(std::string_view data) { return Sha256Portable::Hex(data); }

} // namespace platform
