#include "platform/render/FrameDamage.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace platform {
namespace {

// Past this share of the screen, one whole frame costs less than its parts.
constexpr double kWholeShare = 0.6;
// Rectangles kept apart at most; past it the two whose union wastes least are merged.
constexpr size_t kMaxRects = 24;
// A union is taken for two rectangles when it covers at most this much more than both apart.
constexpr double kMergeWaste = 1.3;

int64_t Area(const SDL_Rect& r) { return int64_t{r.w} * int64_t{r.h}; }

SDL_Rect Union(const SDL_Rect& a, const SDL_Rect& b) {
  SDL_Rect u;
  SDL_UnionRect(&a, &b, &u);
  return u;
}

bool Touch(const SDL_Rect& a, const SDL_Rect& b) {
  return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

bool Contains(const SDL_Rect& outer, const SDL_Rect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

// A clear, or an unblended fill of the whole screen: every pixel set afresh.
bool CoversScreenOpaquely(const DrawOp& op, int w, int h) {
  const bool overwrites = op.kind == DrawOp::Kind::Clear ||
                          (op.kind == DrawOp::Kind::Fill && op.blend == SDL_BLENDMODE_NONE);
  return overwrites && !op.clipped && op.bounds.x == 0 && op.bounds.y == 0 && op.bounds.w == w &&
         op.bounds.h == h;
}

} // namespace

const std::vector<SDL_Rect>& FrameDamage::Next(const std::vector<DrawOp>& now, int screenW,
                                               int screenH) {
  damage_.clear();
  const bool sameScreen = screenW == screenW_ && screenH == screenH_ && !before_.empty();
  screenW_ = screenW;
  screenH_ = screenH;
  whole_ = !sameScreen || now.empty() || !CoversScreenOpaquely(now.front(), screenW, screenH);
  if (!whole_) {
    Compare(now);
    Merge();
    CoverInexact(now);
    int64_t area = 0;
    for (const SDL_Rect& r : damage_) area += Area(r);
    if (area > static_cast<int64_t>(kWholeShare * double(screenW) * double(screenH))) whole_ = true;
  }
  if (whole_) damage_.assign(1, SDL_Rect{0, 0, screenW, screenH});
  return damage_;
}

void FrameDamage::Remember(std::vector<DrawOp>& now) {
  before_.swap(now);
  now.clear();
}

void FrameDamage::Compare(const std::vector<DrawOp>& now) {
  // Each operation of this frame is matched with an equal one of the frame before, in the same
  // order; what finds no partner, on either side, changed where it lies.
  std::unordered_multimap<size_t, size_t> earlier;
  earlier.reserve(before_.size());
  for (size_t i = 0; i < before_.size(); ++i) earlier.emplace(before_[i].Hash(), i);
  std::vector<bool> matched(before_.size(), false);
  size_t last = 0;
  bool any = false;
  for (const DrawOp& op : now) {
    size_t best = SIZE_MAX;
    auto [from, to] = earlier.equal_range(op.Hash());
    for (auto it = from; it != to; ++it) {
      const size_t i = it->second;
      if (matched[i] || (any && i <= last) || i >= best) continue;
      if (before_[i].SameDrawing(op)) best = i;
    }
    if (best == SIZE_MAX) {
      damage_.push_back(op.bounds);
    } else {
      matched[best] = true;
      last = best;
      any = true;
    }
  }
  for (size_t i = 0; i < before_.size(); ++i)
    if (!matched[i]) damage_.push_back(before_[i].bounds);
}

void FrameDamage::Merge() {
  // Two rectangles become one where that draws little more than the two apart (a moved picture's
  // old and new place, say); a long thin one touching many others (the aim guide) stays apart.
  std::vector<SDL_Rect> merged;
  for (SDL_Rect r : damage_) {
    if (r.w <= 0 || r.h <= 0) continue;
    for (size_t i = 0; i < merged.size();) {
      const SDL_Rect u = Union(r, merged[i]);
      if (Touch(r, merged[i]) &&
          double(Area(u)) <= kMergeWaste * double(Area(r) + Area(merged[i]))) {
        r = u;
        merged[i] = merged.back();
        merged.pop_back();
        i = 0;
      } else {
        ++i;
      }
    }
    merged.push_back(r);
  }
  while (merged.size() > kMaxRects) {
    size_t bi = 0, bj = 1;
    int64_t waste = INT64_MAX;
    for (size_t i = 0; i < merged.size(); ++i)
      for (size_t j = i + 1; j < merged.size(); ++j) {
        const int64_t w = Area(Union(merged[i], merged[j])) - Area(merged[i]) - Area(merged[j]);
        if (w < waste) waste = w, bi = i, bj = j;
      }
    merged[bi] = Union(merged[bi], merged[bj]);
    merged.erase(merged.begin() + static_cast<std::ptrdiff_t>(bj));
  }
  damage_.swap(merged);
}

void FrameDamage::CoverInexact(const std::vector<DrawOp>& now) {
  // A copy SDL stretches differently through a clip, caught in part by a rectangle, is drawn
  // whole once more in a rectangle of its own after the others, which holds whole every such copy
  // it reaches: the pixels it lays down there are then drawn exactly, and last.
  auto partly = [](const SDL_Rect& r, const SDL_Rect& b) {
    return SDL_HasIntersection(&r, &b) && !Contains(r, b);
  };
  const size_t parts = damage_.size();
  std::vector<SDL_Rect> own;
  for (const DrawOp& op : now) {
    if (op.exactWhenClipped) continue;
    for (size_t i = 0; i < parts; ++i)
      if (partly(damage_[i], op.bounds)) {
        own.push_back(op.bounds);
        break;
      }
  }
  for (bool grown = true; grown;) {
    grown = false;
    for (SDL_Rect& r : own)
      for (const DrawOp& op : now)
        if (!op.exactWhenClipped && partly(r, op.bounds)) {
          r = Union(r, op.bounds);
          grown = true;
        }
  }
  damage_.insert(damage_.end(), own.begin(), own.end());
}

} // namespace platform
