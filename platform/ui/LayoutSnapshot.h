#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/Vector.h"

namespace platform {

class Component;
class GameObject;
class RectTransform;

// What a UI tree's layout was computed from: the tree's shape, each element's components, its
// rectangle's fields and its Transform's change stamp, and the screen. Comparing it with the live
// tree costs a walk of pointer and number comparisons, where a layout costs component lookups
// and rectangle arithmetic on every element; so a tree is laid out again only when it differs.
// Pointers kept from the last walk are compared, never followed: a live object is reached only
// through its live parent.
class LayoutSnapshot {
public:
  struct Inputs {
    int screenWidth = 0, screenHeight = 0;
    Vector2 referenceResolution;
    float matchWidthOrHeight = 0;
    bool expand = false;
    bool operator==(const Inputs&) const = default;
  };

  void Take(const GameObject& root, const Inputs& inputs);
  bool Matches(const GameObject& root, const Inputs& inputs) const;
  void Clear();

private:
  struct Node {
    const GameObject* object;
    bool destroyed;
    bool active;
    uint32_t firstComponent, componentCount;
    size_t childCount;
    const RectTransform* rect;
    uint32_t stamp;
    Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
  };

  void TakeNode(const GameObject& object);
  bool MatchesNode(const GameObject& object, size_t& next) const;

  bool taken_ = false;
  Inputs inputs_;
  std::vector<Node> nodes_; // depth first, parents before children
  std::vector<const Component*> components_;
};

} // namespace platform
