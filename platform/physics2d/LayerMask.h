#pragma once

#include <string>
#include <vector>

namespace platform {

// Named physics layers 0..31 and masks of them (bit i = layer i). Scenes name their layers;
// "Default" is layer 0.
struct LayerMask {
  static constexpr int kLayerCount = 32;

  int value = 0;
  operator int() const { return value; }

  static int NameToLayer(const std::string& name);           // -1 when no layer has that name
  static std::string LayerToName(int layer);                 // empty when unnamed or out of range
  static int GetMask(const std::vector<std::string>& names); // unknown names add nothing
  static void SetLayerName(int layer, const std::string& name);
};

} // namespace platform
