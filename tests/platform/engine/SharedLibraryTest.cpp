// Libraries opened when first needed: what a failure says, and that a headless start of the real
// program opens none of the picture, font and digest libraries.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "platform/engine/SharedLibrary.h"
#include "platform/render/ImageLibrary.h"
#include "platform/ui/FontLibrary.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

namespace {

// Returns the message of the runtime_error that f throws, or an empty string if it throws nothing.
// Other exception types pass through and fail the test.
std::string Failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(SharedLibraryTest, AMissingLibraryOrFunctionIsNamedInTheError) {
  const std::string noLibrary =
      Failure([] { platform::SharedLibrary("libfruitmerge-no-such-library.so.9"); });
  // Only the start is compared, because the rest of the message is not fixed here.
  EXPECT_NE(noLibrary.find("libfruitmerge-no-such-library.so.9 cannot be loaded: "),
            std::string::npos)
      << noLibrary;

  const std::string noFunction = Failure([] {
    // The function type does not matter, as the result is never called. The library itself must be
    // installed, or the error would be about loading it.
    platform::SharedLibrary("libSDL2_image-2.0.so.0").Find<void (*)()>("IMG_NoSuchFunction");
  });
  EXPECT_EQ(noFunction, "libSDL2_image-2.0.so.0 has no IMG_NoSuchFunction");
}

TEST(SharedLibraryTest, ThePictureAndFontLibrariesOpenWithEveryFunctionTheRuntimeCalls) {
  const platform::ImageApi& image = platform::ImageLibrary::Get();
  EXPECT_TRUE(image.init && image.loadRw && image.savePng);
  EXPECT_EQ(&image, &platform::ImageLibrary::Get()); // opened once
  const platform::FontApi& font = platform::FontLibrary::Get();
  EXPECT_TRUE(font.init && font.quit && font.openFont && font.closeFont && font.glyphIsProvided32 &&
              font.setFontWrappedAlign && font.renderUtf8BlendedWrapped);
}

TEST(SharedLibraryTest, AHeadlessStartOpensNoPictureFontOrDigestLibrary) {
  testsupport::TempDir dir;
  // The loader names every library it opens on standard error.
  const testsupport::ProgramRun run = testsupport::RunProgram(
      "env LD_DEBUG=files " + std::string(FRUITMERGE_BINARY_DIR) +
          "/fruitmerge --headless --frames 2 --offline --data-dir " + dir.str() + "/data",
      dir.str());
  // The three absence checks below would also pass on empty output. A clean exit and a mention of
  // SDL itself show first that the program ran and that the loader's report was captured.
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_NE(run.err.find("libSDL2-2.0.so.0"), std::string::npos) << "the loader said nothing";
  // Searched without a version suffix, so a library of another version is caught too.
  EXPECT_EQ(run.err.find("libSDL2_image"), std::string::npos);
  EXPECT_EQ(run.err.find("libSDL2_ttf"), std::string::npos);
  EXPECT_EQ(run.err.find("libcrypto"), std::string::npos);
}

} // namespace
