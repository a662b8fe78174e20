/*
 * Keeps one process-wide table of 32 layer names and answers lookups by scanning it. Masks are
 * built from those lookups, so renaming a layer affects later calls but not masks already
 * computed.
 */
#include "platform/physics2d/LayerMask.h"

#include <array>
#include <stdexcept>

namespace platform {
namespace {
std::array<std::string, LayerMask::kLayerCount>& Names() {
  static std::array<std::string, LayerMask::kLayerCount> names = [] {
    std::array<std::string, LayerMask::kLayerCount> n;
    n[0] = "Default";
    return n;
  }();
  return names;
}
} // namespace

int LayerMask::NameToLayer(const std::string& name) {
  if (name.empty()) return -1;
  auto& names = Names();
  // The lowest index wins when two layers share a name, since SetLayerName accepts duplicates.
  for (int i = 0; i < kLayerCount; ++i)
    if (names[static_cast<size_t>(i)] == name) return i;
  return -1;
}

std::string LayerMask::LayerToName(int layer) {
  if (layer < 0 || layer >= kLayerCount) return {};
  return Names()[static_cast<size_t>(layer)];
}

int LayerMask::GetMask(const std::vector<std::string>& names) {
  // Unsigned because layer 31 takes the top bit; a mask with it comes back as a negative int.
  unsigned mask = 0;
  for (const auto& n : names)
    if (int layer = NameToLayer(n); layer >= 0) mask |= 1u << layer;
  return static_cast<int>(mask);
}

void LayerMask::SetLayerName(int layer, const std::string& name) {
  if (layer < 0 || layer >= kLayerCount)
    throw std::invalid_argument("Layer index " + std::to_string(layer) + " is out of range 0..31");
  Names()[static_cast<size_t>(layer)] = name;
}

} // namespace platform
