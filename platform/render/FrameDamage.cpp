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
    // A part drawn again must hold every copy that SDL would stretch differently through it.
    for (int round = 0; !whole_ && CoverInexact(now); ++round) {
      Merge();
      if (round == 8) whole_ = true;
    }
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
  // Rectangles that touch become one, until none touch.
  std::vector<SDL_Rect> merged;
  for (SDL_Rect r : damage_) {
    if (r.w <= 0 || r.h <= 0) continue;
    for (size_t i = 0; i < merged.size();) {
      if (Touch(r, merged[i])) {
        r = Union(r, merged[i]);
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

bool FrameDamage::CoverInexact(const std::vector<DrawOp>& now) {
  bool grown = false;
  for (const DrawOp& op : now) {
    if (op.exactWhenClipped) continue;
    for (SDL_Rect& r : damage_) {
      SDL_Rect common;
      if (SDL_IntersectRect(&r, &op.bounds, &common) && !Contains(r, op.bounds)) {
        r = Union(r, op.bounds);
        grown = true;
      }
    }
  }
  return grown;
}

} // namespace platform
