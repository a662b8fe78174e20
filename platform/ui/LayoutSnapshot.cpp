/*
 * Records a UI tree as a flat list of nodes and later checks the live tree against it. Take and
 * Matches both walk depth first, so a running index is enough to pair each visited object with its
 * node. The components of the whole tree share one array, in which a node knows its start and
 * count. Matching stops at the first difference.
 */
#include "platform/ui/LayoutSnapshot.h"

#include "platform/engine/GameObject.h"
#include "platform/ui/RectTransform.h"

namespace platform {

void LayoutSnapshot::Clear() {
  taken_ = false;
  nodes_.clear();
  components_.clear();
}

void LayoutSnapshot::Take(const GameObject& root, const Inputs& inputs) {
  Clear();
  inputs_ = inputs;
  TakeNode(root);
  // Set last, so a walk cut short by an exception leaves a snapshot that matches nothing.
  taken_ = true;
}

void LayoutSnapshot::TakeNode(const GameObject& object) {
  Node n{};
  n.object = &object;
  n.destroyed = object.IsDestroyed();
  n.active = object.activeSelf();
  // Read before this object's components are appended: with 5 stored and 3 here, the node gets
  // start 5 and count 3.
  n.firstComponent = static_cast<uint32_t>(components_.size());
  n.componentCount = static_cast<uint32_t>(object.components().size());
  for (const auto& c : object.components()) components_.push_back(c.get());
  if (!n.destroyed) {
    n.childCount = object.transform().children().size();
    n.stamp = object.transform().changeStamp();
    if (const RectTransform* rt = object.GetComponent<RectTransform>()) {
      n.rect = rt;
      n.anchorMin = rt->anchorMin;
      n.anchorMax = rt->anchorMax;
      n.pivot = rt->pivot;
      n.sizeDelta = rt->sizeDelta;
      n.anchoredPosition = rt->anchoredPosition;
    }
  }
  // A destroyed object gets a node but its children do not; MatchesNode stops at the same place,
  // which keeps the index in step.
  nodes_.push_back(n);
  if (n.destroyed) return;
  for (const GameObject* child : object.transform().children()) TakeNode(*child);
}

bool LayoutSnapshot::Matches(const GameObject& root, const Inputs& inputs) const {
  if (!taken_ || !(inputs == inputs_)) return false;
  size_t next = 0;
  return MatchesNode(root, next) && next == nodes_.size();
}

bool LayoutSnapshot::MatchesNode(const GameObject& object, size_t& next) const {
  if (next >= nodes_.size()) return false;
  const Node& n = nodes_[next++];
  if (n.object != &object || n.destroyed != object.IsDestroyed() || n.active != object.activeSelf())
    return false;
  const auto& components = object.components();
  if (components.size() != n.componentCount) return false;
  for (size_t i = 0; i < components.size(); ++i)
    if (components[i].get() != components_[n.firstComponent + i]) return false;
  if (n.destroyed) return true;
  const Transform& t = object.transform();
  if (t.changeStamp() != n.stamp || t.children().size() != n.childCount) return false;
  // The rectangle is one of the components just matched, so it is alive.
  if (const RectTransform* rt = n.rect) {
    // These are plain public fields, so writing them leaves the Transform's stamp as it was and
    // they have to be compared themselves.
    if (rt->IsDestroyed() || !(rt->anchorMin == n.anchorMin) || !(rt->anchorMax == n.anchorMax) ||
        !(rt->pivot == n.pivot) || !(rt->sizeDelta == n.sizeDelta) ||
        !(rt->anchoredPosition == n.anchoredPosition))
      return false;
  }
  for (const GameObject* child : t.children())
    if (!MatchesNode(*child, next)) return false;
  return true;
}

} // namespace platform
