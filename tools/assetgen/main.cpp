// fruitmerge-assetgen OUTDIR: draws every picture and synthesises every sound of the game into
// OUTDIR (Resources/Fruits, Resources/Splash, Resources/UI, Audio). Same output on every run.
// fruitmerge-assetgen --icons OUTDIR: draws the application icon in the hicolor theme's sizes
// (OUTDIR/hicolor/NxN/apps/com.tulvex.fruitmerge.png), for installing.

#include "Effects.h"
#include "FruitArt.h"
#include "IconArt.h"
#include "Music.h"
#include "UiArt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

namespace fs = std::filesystem;
using namespace assetgen;

namespace {

void report(const fs::path& file, const std::string& what) {
  std::cout << file.generic_string() << "  " << what << "\n";
}

void writePicture(const fs::path& file, const Canvas& picture) {
  picture.savePng(file.string());
  report(file, std::to_string(picture.width()) + "x" + std::to_string(picture.height()));
}

std::string decibels(float level) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f dBFS", 20 * std::log10(std::max(level, 1e-6f)));
  return text;
}

// Writes the clip (IMA ADPCM when samplesPerBlock is given) and reports its length and levels.
void writeSound(const fs::path& file, const AudioClip& clip, int samplesPerBlock = 0) {
  if (samplesPerBlock > 0)
    clip.saveImaAdpcmWav(file.string(), samplesPerBlock);
  else
    clip.saveWav(file.string());
  char length[32];
  std::snprintf(length, sizeof length, "%.2f s", static_cast<double>(clip.frames()) / clip.rate());
  report(file, std::to_string(clip.rate()) + " Hz mono " +
                   (samplesPerBlock > 0 ? "IMA ADPCM" : "PCM16") + ", " + length + ", peak " +
                   decibels(clip.peak()) + ", RMS " + decibels(clip.rms()));
}

int writeIcons(const fs::path& out) {
  try {
    for (int size : IconArt::sizes()) {
      const std::string side = std::to_string(size);
      const fs::path dir = out / "hicolor" / (side + "x" + side) / "apps";
      fs::create_directories(dir);
      writePicture(dir / "com.tulvex.fruitmerge.png", IconArt::icon(size));
    }
  } catch (const std::exception& e) {
    std::cerr << "fruitmerge-assetgen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--icons") return writeIcons(argv[2]);
  if (argc != 2) {
    std::cerr << "usage: fruitmerge-assetgen OUTDIR | --icons OUTDIR\n";
    return 2;
  }
  try {
    const fs::path out = argv[1];
    const fs::path fruits = out / "Resources" / "Fruits";
    const fs::path splash = out / "Resources" / "Splash";
    const fs::path ui = out / "Resources" / "UI";
    const fs::path audio = out / "Audio";
    for (const fs::path& dir : {fruits, splash, ui, audio}) fs::create_directories(dir);

    for (int kind = 1; kind <= FruitArt::kKinds; ++kind) {
      const std::string n = std::to_string(kind);
      writePicture(fruits / ("Fruit_" + n + ".png"), FruitArt::fruit(kind));
      writePicture(splash / ("Splash_" + n + ".png"), FruitArt::splash(kind));
    }
    for (const UiArt::Item& item : UiArt::all()) writePicture(ui / item.file, item.picture);
    // 1225 samples a block divides the music's 70 s at 22050 Hz, so it decodes to its exact
    // length and loops without a gap.
    writeSound(audio / "Background.wav", Music::background(), 1225);
    writeSound(audio / "maxUpgradeFruit.wav", Music::maxUpgrade());
    writeSound(audio / "dropFruit.wav", Effects::drop());
    writeSound(audio / "mergeFruit.wav", Effects::merge());
    writeSound(audio / "hammerFruit.wav", Effects::hammer());
    writeSound(audio / "dangerTick.wav", Effects::dangerTick());
    writeSound(audio / "newBestScore.wav", Effects::newBest());
  } catch (const std::exception& e) {
    std::cerr << "fruitmerge-assetgen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
