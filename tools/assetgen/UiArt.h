#pragma once

#include "Canvas.h"

#include <string>
#include <vector>

namespace assetgen {

// The screen and HUD pictures: background, floor, buttons, check box, score bar and markers,
// danger line, panels, badges.
class UiArt {
public:
  struct Item {
    std::string file; // file name inside Resources/UI
    Canvas picture;
  };

  // Every UI picture, in a fixed order.
  static std::vector<Item> all();

  static Canvas background();
  static Canvas floor();
  static Canvas startButton();
  static Canvas button();
  static Canvas roundButton();
  static Canvas hammerButton();
  static Canvas ladderButton();
  static Canvas checkboxFrame();
  static Canvas checkboxCheck();
  static Canvas checkbox(bool on);
  static Canvas countBadge();
  static Canvas scoreBarFrame();
  static Canvas scoreBarFill();
  static Canvas marker(bool gold);
  static Canvas dangerLine();
  static Canvas panel();
  static Canvas newRecordBadge();
  static Canvas congratsRibbon();
  static Canvas white();
};

} // namespace assetgen
