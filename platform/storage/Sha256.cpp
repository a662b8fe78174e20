#include "platform/storage/Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "platform/engine/SharedLibrary.h"

namespace platform {
namespace {

// libcrypto is opened by the first digest rather than at start: loading it cost a start-up about
// a millisecond, and a run may never need one.
struct CryptoApi {
  decltype(&::EVP_Digest) digest;
  decltype(&::EVP_sha256) sha256;
};

const CryptoApi& Crypto() {
  static const CryptoApi api = [] {
    // The name the development package links against: the ABI its headers describe.
    SharedLibrary library("libcrypto.so.3");
    CryptoApi a{};
    a.digest = library.Find<decltype(a.digest)>("EVP_Digest");
    a.sha256 = library.Find<decltype(a.sha256)>("EVP_sha256");
    return a;
  }();
  return api;
}

} // namespace

std::string Sha256::Hex(std::string_view data) {
  const CryptoApi& crypto = Crypto();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (crypto.digest(data.data(), data.size(), digest, &length, crypto.sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available");
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(2 * length, '0');
  for (unsigned int i = 0; i < length; ++i) {
    hex[2 * i] = kDigits[digest[i] >> 4];
    hex[2 * i + 1] = kDigits[digest[i] & 0xf];
  }
  return hex;
}

} // namespace platform
