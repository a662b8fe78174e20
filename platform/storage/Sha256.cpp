/*
 * Hashes the text in one OpenSSL call and spells each digest byte as two digits, throwing if the
 * call fails.
 */
#include "platform/storage/Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace platform {

std::string Sha256::Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available");
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(2 * length, '0');
  for (unsigned int i = 0; i < length; ++i) {
    // The high half comes first: the byte 0xa7 becomes "a7".
    hex[2 * i] = kDigits[digest[i] >> 4];
    hex[2 * i + 1] = kDigits[digest[i] & 0xf];
  }
  return hex;
}

} // namespace platform
