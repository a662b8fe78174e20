#include <gtest/gtest.h>

#include <string>

#include "platform/storage/Sha256.h"
#include "platform/storage/Sha256Portable.h"

namespace platform {
namespace {

// The digest the browser build uses must be libcrypto's, bit for bit: the kit's stored batches and
// keys are compared across builds.
TEST(Sha256Portable, KnownDigests) {
  EXPECT_EQ(Sha256Portable::Hex(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Portable::Hex("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Portable::Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Sha256Portable, SameAsLibcryptoAtEveryPaddingEdge) {
  // Lengths around the one- and two-block tails, and a long text of many blocks.
  for (size_t length :
       {1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 127u, 128u, 129u, 1000u, 100000u}) {
    std::string text(length, '\0');
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>((i * 131 + 7) & 0xff);
    EXPECT_EQ(Sha256Portable::Hex(text), Sha256::Hex(text)) << "length " << length;
  }
}

} // namespace
} // namespace platform
