/*
 * Paints the game's interface pictures from distance functions and hands them out as a list of
 * file names with canvases. Each picture is built back to front: a fill takes a shape, negative
 * inside and positive outside, and a colour for each point, and lands over what is already there,
 * so the order of fills is the order of layers. Adding to a distance shrinks a shape and
 * subtracting grows it, which is how borders, halos and insets come from one outline. Coordinates
 * are pixels with y growing downwards. Shared helpers give the buttons their raised body and the
 * symbols on them their outline.
 */
#include "UiArt.h"

#include "Rng.h"

#include <cmath>

namespace assetgen {

namespace {

// A shape standing out of the screen: soft drop shadow, a darker lip below, a face with a
// vertical gradient, a gloss on its upper half and a light rim.
template <class Shape>
void raised(Canvas& cv, Shape shape, float lip, Color top, Color bottom, Color lipColor, float yTop,
            float yBottom) {
  // The shadow sits 3 pixels lower than the lip and is shrunk by 1, so its wide blur shows mainly
  // below the button. Callers must leave room under the face for the lip, this offset and the
  // blur.
  cv.fill(
      [&](Vec2 p) {
        return shape(p - Vec2{0, lip + 3}) + 1;
      },
      [](Vec2) { return rgb(0x000000, 0.22f); }, 8.0f);
  cv.fillColor([&](Vec2 p) { return shape(p - Vec2{0, lip}); }, lipColor);
  cv.fill(shape,
          [&](Vec2 p) { return mix(top, bottom, clamp01((p.y - yTop) / (yBottom - yTop))); });
  // The gloss ends a little above the middle. Its shape is inset by 6 and cut to the points above
  // mid, and its alpha falls from 0.38 at yTop to 0.06 at mid. yBottom must differ from yTop, as
  // both gradients divide by their difference.
  const float mid = mix(yTop, yBottom, 0.48f);
  cv.fill([&](Vec2 p) { return sdf::intersect(shape(p) + 6, p.y - mid); },
          [&](Vec2 p) {
            return rgb(0xFFFFFF, 0.32f * (1 - clamp01((p.y - yTop) / (mid - yTop))) + 0.06f);
          },
          3.0f);
  // The rim's alpha runs from 0.35 at the top to 0 at the bottom, so the light seems to come from
  // above.
  cv.fill([&](Vec2 p) { return sdf::innerBand(shape(p), 3); },
          [&](Vec2 p) {
            return rgb(0xFFFFFF, 0.35f * (1 - clamp01((p.y - yTop) / (yBottom - yTop))));
          });
}

// An icon shape with a white halo and a dark outline, filled by paint.
template <class Shape, class Paint> void icon(Canvas& cv, Shape shape, Paint paint) {
  cv.fill(
      [&](Vec2 p) {
        return shape(p - Vec2{0, 3}) - 7;
      },
      [](Vec2) { return rgb(0x000000, 0.18f); }, 4.0f);
  // The white layer reaches 7 pixels out and the dark one 2.5, so a 4.5 pixel white ring stays
  // visible. The larger layer must come first or it would cover the outline.
  cv.fillColor([&](Vec2 p) { return shape(p) - 7; }, rgb(0xFFFFFF));
  cv.fillColor([&](Vec2 p) { return shape(p) - 2.5f; }, rgb(0x3E2723));
  cv.fill(shape, paint);
}

// Round button face of a 200 x 200 picture.
constexpr float kRoundCx = 100, kRoundCy = 92, kRoundR = 84, kRoundLip = 10;

auto roundShape() {
  return [](Vec2 p) { return sdf::circle(p, {kRoundCx, kRoundCy}, kRoundR); };
}

void roundBase(Canvas& cv, unsigned top, unsigned bottom, unsigned lip) {
  raised(cv, roundShape(), kRoundLip, rgb(top), rgb(bottom), rgb(lip), kRoundCy - kRoundR,
         kRoundCy + kRoundR);
}

// Turns the point backwards instead of the shape forwards: a part described upright around the
// origin then appears turned by angle around c. Shapes and their gradients must use the same c and
// angle to stay aligned.
Vec2 local(Vec2 p, Vec2 c, float angle) { return rotate(p - c, -angle); }

// Five-pointed star centred on c.
std::vector<Vec2> star(Vec2 c, float ro, float ri) {
  return sdf::starPoints(c, 5, ro, ri, -kPi / 2);
}

} // namespace

Canvas UiArt::background() {
  const int W = 1080, H = 1920;
  Canvas cv(W, H);
  const Color top = rgb(0xFFF4DE), bottom = rgb(0xFFD9B5);
  // A constant negative distance counts as inside everywhere, so this covers the whole canvas.
  cv.fill([](Vec2) { return -1.0f; },
          [&](Vec2 p) { return mix(top, bottom, smoothstep(0.0f, 1.0f, p.y / H)); });
  // Soft polka dots on a staggered grid, larger towards the bottom, and a few rings.
  const float step = 180;
  int row = 0;
  // Rows are 0.866 of a step apart and odd rows shift by half a step, so neighbouring dots form
  // nearly equilateral triangles with sides of 180. Both loops run past the edge so that dots cut
  // by the right and bottom borders are still drawn.
  for (float y = 60; y < H + step; y += step * 0.866f, ++row) {
    for (float x = (row % 2) * step / 2; x < W + step; x += step) {
      const float t = y / H;
      const float r = 16 + 14 * t;
      const Vec2 c{x, y};
      // The pixel box around one dot. Its margin of at least 4 covers the ring, which reaches 3.5
      // beyond r, and it spares a pass over the full picture for each dot.
      const int bx = static_cast<int>(x - r - 4), by = static_cast<int>(y - r - 4);
      const int ex = static_cast<int>(x + r + 5), ey = static_cast<int>(y + r + 5);
      // Row plus column modulo 3 picks the rings, so they form diagonals across the grid; row 0
      // has them at columns 0, 3 and 6.
      if ((row + static_cast<int>(x / step)) % 3 == 0) {
        cv.fill([&](Vec2 p) { return std::fabs(sdf::circle(p, c, r)) - 3.5f; },
                [](Vec2) { return rgb(0xFFFFFF, 0.32f); }, 1.0f, bx, by, ex, ey);
      } else {
        cv.fill([&](Vec2 p) { return sdf::circle(p, c, r * 0.8f); },
                [](Vec2) { return rgb(0xFFFFFF, 0.28f); }, 1.0f, bx, by, ex, ey);
      }
    }
  }
  return cv;
}

Canvas UiArt::floor() {
  const int W = 1000, H = 120;
  Canvas cv(W, H);
  const Color light = rgb(0xE2A766), base = rgb(0xC4843F), dark = rgb(0x8A552A);
  // Boards with seams at uneven places.
  const float seams[] = {0, 212, 468, 701, 1000};
  cv.fill([](Vec2) { return -1.0f; },
          [&](Vec2 p) {
            // Finds the board under the point: x = 500 passes the seams at 212 and 468 but not
            // 701, giving board 2 and seed 902. The limit of 3 keeps the index inside the seam
            // list.
            int board = 0;
            while (board < 3 && p.x >= seams[board + 1]) ++board;
            const std::uint32_t seed = 900 + board;
            // Dividing x by 140 but y by 9 stretches the noise into long streaks along the board.
            // The same grain then bends the ring lines, which repeat about every 14 pixels in y,
            // and squaring the rings narrows their dark part.
            const float grain = Rng::fbm(seed, p.x / 140.0f, p.y / 9.0f, 4);
            const float rings = 0.5f + 0.5f * std::sin((p.y + 18 * grain) * 0.45f);
            Color c = mix(base, light, 0.35f + 0.3f * grain);
            c = mix(c, dark, 0.28f * rings * rings);
            // Each board is 3 percent darker than the one to its left, down to 0.91 for the last,
            // so neighbours differ even where their grain is alike.
            c = scaled(c, 1.0f - 0.03f * board);
            // Top face lit, lower part in shade.
            c = mix(c, dark, 0.45f * smoothstep(40, H, p.y));
            return c;
          });
  // The upper edge is layered over the boards: a light strip 14 high, a dark line from 13.5 to
  // 16.5 that closes it, and a bright line along the first 3 rows.
  cv.fill([](Vec2 p) { return p.y - 14; },
          [&](Vec2 p) { return mix(lighter(light, 0.35f), light, p.y / 14); });
  cv.fillColor([](Vec2 p) { return std::fabs(p.y - 15) - 1.5f; }, withAlpha(dark, 0.8f));
  cv.fillColor([](Vec2 p) { return std::fabs(p.y - 1.5f) - 1.5f; }, rgb(0xFFE2B8, 0.9f));
  for (int i = 1; i < 4; ++i) {
    const float x = seams[i];
    cv.fillColor([&](Vec2 p) { return sdf::intersect(std::fabs(p.x - x) - 1.5f, 17 - p.y); },
                 withAlpha(dark, 0.9f));
    cv.fillColor([&](Vec2 p) { return sdf::intersect(std::fabs(p.x - x - 3) - 1.0f, 17 - p.y); },
                 rgb(0xF2C48A, 0.6f));
    // Two nails per board end.
    for (float y : {42.0f, 88.0f}) {
      const Vec2 n{x + 14, y};
      cv.fillColor([&](Vec2 p) { return sdf::circle(p, n, 4.5f); }, withAlpha(dark, 0.9f));
      cv.fillColor(
          [&](Vec2 p) {
            return sdf::circle(p, n - Vec2{1.2f, 1.2f}, 2.0f);
          },
          rgb(0xE0C8A8, 0.9f));
    }
  }
  cv.fillColor([](Vec2 p) { return std::fabs(p.y - (H - 2)) - 2.0f; }, withAlpha(dark, 0.9f));
  return cv;
}

Canvas UiArt::startButton() {
  const int W = 520, H = 200;
  Canvas cv(W, H);
  const float lip = 14;
  const Vec2 c{W / 2.0f, 86};
  const Vec2 half{236, 70};
  // A corner radius equal to the half height turns the ends into half circles.
  auto shape = [&](Vec2 p) { return sdf::roundBox(p, c, half, half.y); };
  raised(cv, shape, lip, rgb(0x8BE063), rgb(0x3DAA3A), rgb(0x2A7A2C), c.y - half.y, c.y + half.y);
  // Play triangle with rounded corners.
  const std::vector<Vec2> tri = {c + Vec2{-26, -38}, c + Vec2{40, 0}, c + Vec2{-26, 38}};
  cv.fill(
      [&](Vec2 p) {
        return sdf::polygon(p - Vec2{0, 4}, tri) - 6;
      },
      [](Vec2) { return rgb(0x1E5E20, 0.45f); }, 3.0f);
  cv.fillColor([&](Vec2 p) { return sdf::polygon(p, tri) - 6; }, rgb(0xFFFFFF));
  return cv;
}

Canvas UiArt::button() {
  const int W = 420, H = 140;
  Canvas cv(W, H);
  const float lip = 10;
  const Vec2 c{W / 2.0f, 60};
  const Vec2 half{196, 48};
  auto shape = [&](Vec2 p) { return sdf::roundBox(p, c, half, 36); };
  raised(cv, shape, lip, rgb(0xFFFFFF), rgb(0xF1E4D0), rgb(0xC9AE8A), c.y - half.y, c.y + half.y);
  return cv;
}

Canvas UiArt::roundButton() {
  Canvas cv(200, 200);
  roundBase(cv, 0xFFFFFF, 0xF1E4D0, 0xC9AE8A);
  return cv;
}

Canvas UiArt::hammerButton() {
  Canvas cv(200, 200);
  roundBase(cv, 0x6EC1FF, 0x2F7FD6, 0x1D5699);
  const Vec2 c{kRoundCx + 2, kRoundCy + 4};
  const float tilt = -0.62f;
  // Handle and head are described upright around the origin. The handle's upper end reaches y =
  // -25 and the head's lower edge is at -11, so they overlap and leave no gap.
  auto handle = [&](Vec2 p) {
    const Vec2 q = local(p, c, tilt);
    return sdf::capsule(q, {0, 52}, {0, -16}, 9);
  };
  auto head = [&](Vec2 p) {
    const Vec2 q = local(p, c, tilt);
    return sdf::roundBox(q, {0, -30}, {42, 19}, 7);
  };
  // The fully transparent paint makes this call contribute only the shadow, halo and outline of
  // the joined silhouette. The parts are coloured afterwards because each has its own gradient.
  icon(
      cv, [&](Vec2 p) { return std::min(handle(p), head(p)); }, [](Vec2) { return rgb(0, 0); });
  cv.fill(handle, [&](Vec2 p) {
    const Vec2 q = local(p, c, tilt);
    return mix(rgb(0xD08A4E), rgb(0x8A4F24), clamp01(q.x / 18 + 0.5f));
  });
  // The head is first filled dark at full size and then with metal 2.5 pixels smaller, which
  // leaves a dark edge where it crosses the handle. It must follow the handle to lie in front of
  // it.
  cv.fillColor(head, rgb(0x3E2723));
  cv.fill([&](Vec2 p) { return head(p) + 2.5f; },
          [&](Vec2 p) {
            const Vec2 q = local(p, c, tilt);
            Color m = mix(rgb(0xF5F7F8), rgb(0x8E9EA8), clamp01((q.y + 46) / 32));
            // Striking faces at both ends are darker.
            if (std::fabs(q.x) > 33) m = scaled(m, 0.82f);
            return m;
          });
  return cv;
}

Canvas UiArt::ladderButton() {
  Canvas cv(200, 200);
  roundBase(cv, 0x7FE0A8, 0x2FA86A, 0x1F7548);
  const Vec2 c{kRoundCx, kRoundCy + 2};
  const float tilt = 0.22f;
  auto rails = [&](Vec2 p) {
    const Vec2 q = local(p, c, tilt);
    return std::min(sdf::capsule(q, {-25, -54}, {-25, 54}, 7),
                    sdf::capsule(q, {25, -54}, {25, 54}, 7));
  };
  // The rungs run from the centre line of one rail to that of the other, so their round ends
  // vanish under the rails drawn later.
  auto rungs = [&](Vec2 p) {
    const Vec2 q = local(p, c, tilt);
    float d = 1e9f;
    for (float y : {-34.0f, -11.0f, 12.0f, 35.0f})
      d = std::min(d, sdf::capsule(q, {-25, y}, {25, y}, 5.5f));
    return d;
  };
  // The gradient is measured in the tilted frame, from one end of the rails to the other, so it
  // follows the ladder instead of the screen.
  auto wood = [&](Vec2 p) {
    const Vec2 q = local(p, c, tilt);
    return mix(rgb(0xF0B872), rgb(0xB06A30), clamp01((q.y + 54) / 108));
  };
  icon(
      cv, [&](Vec2 p) { return std::min(rails(p), rungs(p)); }, wood);
  // Rails drawn over the rungs, with their own outline, so the ladder reads as joined wood.
  cv.fillColor([&](Vec2 p) { return rails(p) - 2.5f; }, rgb(0x3E2723));
  cv.fill(rails, [&](Vec2 p) { return lighter(wood(p), 0.1f); });
  return cv;
}

Canvas UiArt::checkboxFrame() {
  const int S = 96;
  Canvas cv(S, S);
  // The centre is 2 pixels above the middle to make room for the shadow, which falls 4 lower than
  // the box.
  const Vec2 c{S / 2.0f, S / 2.0f - 2};
  auto outer = [&](Vec2 p) { return sdf::roundBox(p, c, {40, 40}, 16); };
  cv.fill(
      [&](Vec2 p) {
        return outer(p - Vec2{0, 4});
      },
      [](Vec2) { return rgb(0x000000, 0.2f); }, 4.0f);
  cv.fillColor(outer, rgb(0x8D6E63));
  // The inset of 7 leaves a brown border of that width around the pale inside.
  cv.fill([&](Vec2 p) { return outer(p) + 7; },
          [&](Vec2 p) { return mix(rgb(0xEFE6DA), rgb(0xFFFFFF), clamp01((p.y - 10) / 40)); });
  return cv;
}

Canvas UiArt::checkboxCheck() {
  const int S = 96;
  Canvas cv(S, S);
  const Vec2 a{22, 50}, b{40, 68}, e{76, 22};
  // Two strokes share the point b, so the bend is round and has no gap. The radius is a parameter
  // because the shadow and white edge use 13 and the green core 9, which leaves a white border of
  // 4.
  auto mark = [&](Vec2 p, float r) {
    return std::min(sdf::capsule(p, a, b, r), sdf::capsule(p, b, e, r));
  };
  cv.fill(
      [&](Vec2 p) {
        return mark(p - Vec2{0, 3}, 13);
      },
      [](Vec2) { return rgb(0x000000, 0.18f); }, 3.0f);
  cv.fillColor([&](Vec2 p) { return mark(p, 13); }, rgb(0xFFFFFF));
  cv.fill([&](Vec2 p) { return mark(p, 9); },
          [](Vec2 p) { return mix(rgb(0x7BD66E), rgb(0x2E9A3A), clamp01((p.y - 20) / 50)); });
  return cv;
}

Canvas UiArt::checkbox(bool on) {
  Canvas cv = checkboxFrame();
  if (on) {
    const Canvas mark = checkboxCheck();
    // The mark is laid over the frame pixel by pixel without any offset, so both pictures must
    // keep the same size of 96. Fully transparent pixels are skipped because they would add
    // nothing.
    for (int y = 0; y < cv.height(); ++y)
      for (int x = 0; x < cv.width(); ++x) {
        const Color m = mark.at(x, y);
        if (m.a > 0) cv.blend(x, y, m, 1.0f);
      }
  }
  return cv;
}

Canvas UiArt::countBadge() {
  const int S = 72;
  Canvas cv(S, S);
  const Vec2 c{S / 2.0f, S / 2.0f - 1};
  cv.fill(
      [&](Vec2 p) {
        return sdf::circle(p, c + Vec2{0, 3}, 32);
      },
      [](Vec2) { return rgb(0x000000, 0.2f); }, 3.0f);
  // A white disc of radius 32 under a red one of 26 shows as a ring 6 wide.
  cv.fillColor([&](Vec2 p) { return sdf::circle(p, c, 32); }, rgb(0xFFFFFF));
  cv.fill([&](Vec2 p) { return sdf::circle(p, c, 26); },
          [&](Vec2 p) { return mix(rgb(0xFF6B5E), rgb(0xD32F2F), clamp01((p.y - 10) / 52)); });
  return cv;
}

Canvas UiArt::scoreBarFrame() {
  const int W = 840, H = 84;
  Canvas cv(W, H);
  const Vec2 c{W / 2.0f, H / 2.0f};
  auto outer = [&](Vec2 p) { return sdf::roundBox(p, c, {418, 40}, 40); };
  cv.fill(outer, [&](Vec2 p) { return mix(rgb(0xA8703C), rgb(0x6B3F1C), clamp01(p.y / H)); });
  // The inset of 8 leaves a track of 820 x 64. The bar shape drawn by scoreBarFill is 814 x 58, so
  // centred on the track it has 3 pixels free on each side; change the two together.
  cv.fill([&](Vec2 p) { return outer(p) + 8; },
          [&](Vec2 p) { return mix(rgb(0x3A2414), rgb(0x5A3A22), clamp01((p.y - 8) / 68)); });
  // Inner shadow along the top of the track.
  cv.fill([&](Vec2 p) { return sdf::intersect(outer(p) + 8, p.y - 22); },
          [&](Vec2 p) { return rgb(0x000000, 0.3f * (1 - clamp01((p.y - 8) / 14))); });
  return cv;
}

Canvas UiArt::scoreBarFill() {
  const int W = 816, H = 60;
  Canvas cv(W, H);
  const Vec2 c{W / 2.0f, H / 2.0f};
  auto shape = [&](Vec2 p) { return sdf::roundBox(p, c, {407, 29}, 29); };
  cv.fill(shape, [&](Vec2 p) {
    const Color left = rgb(0xFFE66B), right = rgb(0xFF9A1F);
    Color col = mix(left, right, p.x / W);
    // Shading begins at mid height and takes the colour down to 0.82 at the bottom.
    col = scaled(col, 1.0f - 0.18f * smoothstep(30, 60, p.y));
    return col;
  });
  cv.fill(
      [&](Vec2 p) {
        return sdf::roundBox(p, {c.x, 17}, {392, 8}, 8);
      },
      [](Vec2) { return rgb(0xFFFFFF, 0.45f); }, 2.0f);
  // Diagonal stripes make the moving fill read as progress.
  cv.fill(
      [&](Vec2 p) {
        // Points with equal x + y share a value, so the stripes run at 45 degrees. A stripe covers
        // u from 15 to 33 in each 48: at (30, 0) the sum 1030 leaves 22, which is inside; at (0,
        // 0) 1000 leaves 40, which is outside. The width of 816 holds exactly 17 periods.
        const float u = std::fmod(p.x + p.y + 1000, 48.0f);
        return sdf::intersect(shape(p) + 1, std::fabs(u - 24) - 9);
      },
      [](Vec2) { return rgb(0xFFFFFF, 0.16f); });
  return cv;
}

Canvas UiArt::marker(bool gold) {
  const int W = 56, H = 80;
  Canvas cv(W, H);
  const Vec2 c{28, 26};
  // The upper corners lie inside the round head: at y = 38 the circle is about 20.8 wide to either
  // side and the triangle 19. Only the point sticks out, and the smooth union softens the joint.
  const std::vector<Vec2> tip = {{9, 38}, {47, 38}, {28, 77}};
  auto pin = [&](Vec2 p) {
    return sdf::smoothUnite(sdf::circle(p, c, 24), sdf::polygon(p, tip), 4);
  };
  const Color outline = gold ? rgb(0x8A5A00) : rgb(0x0D3C8C);
  const Color top = gold ? rgb(0xFFE27A) : rgb(0x7DB8FF);
  const Color bottom = gold ? rgb(0xE89B00) : rgb(0x2563D9);
  cv.fillColor(pin, outline);
  cv.fill([&](Vec2 p) { return pin(p) + 3.5f; },
          [&](Vec2 p) { return mix(top, bottom, clamp01((p.y - 4) / 60)); });
  // The two variants differ in their symbol as well as their colour: a star for gold, a plain dot
  // for blue.
  if (gold) {
    const auto pts = star(c, 15, 6.5f);
    cv.fillColor([&](Vec2 p) { return sdf::polygon(p, pts) - 1; }, rgb(0xFFFFFF));
  } else {
    cv.fillColor([&](Vec2 p) { return sdf::circle(p, c, 10); }, rgb(0xFFFFFF));
  }
  cv.fill(
      [&](Vec2 p) {
        return sdf::ellipse(p, c + Vec2{-9, -11}, 7, 4, -0.6f);
      },
      [](Vec2) { return rgb(0xFFFFFF, 0.55f); }, 2.0f);
  return cv;
}

Canvas UiArt::dangerLine() {
  const int W = 1000, H = 24;
  Canvas cv(W, H);
  const float mid = H / 2.0f;
  cv.fill([&](Vec2 p) { return std::fabs(p.y - mid) - 4; },
          [](Vec2) { return rgb(0xFF2A2A, 0.22f); }, 14.0f);
  // 16 dashes, so the strip also tiles seamlessly.
  const float period = W / 16.0f, dash = 40;
  cv.fill(
      [&](Vec2 p) {
        // Folds x into one period centred on 0, so a single capsule stands for every dash. Its end
        // points are pulled in by the radius of 5, which brings the full length back to 40.
        const float u = std::fmod(p.x, period) - period / 2;
        return sdf::capsule({u, p.y}, {-dash / 2 + 5, mid}, {dash / 2 - 5, mid}, 5);
      },
      [&](Vec2 p) { return mix(rgb(0xFF6B6B), rgb(0xD81B1B), clamp01((p.y - mid + 5) / 10)); });
  return cv;
}

Canvas UiArt::panel() {
  const int W = 900, H = 1200;
  Canvas cv(W, H);
  const Vec2 c{W / 2.0f, H / 2.0f - 10};
  const Vec2 half{420, 560};
  auto shape = [&](Vec2 p) { return sdf::roundBox(p, c, half, 60); };
  cv.fill(
      [&](Vec2 p) {
        return shape(p - Vec2{0, 14});
      },
      [](Vec2) { return rgb(0x5A3A1A, 0.28f); }, 18.0f);
  cv.fillColor(shape, rgb(0xD9924A));
  // The inset of 12 leaves the orange frame visible, and the thin line drawn next lies 24 to 28
  // pixels inside the outer edge.
  cv.fill([&](Vec2 p) { return shape(p) + 12; },
          [&](Vec2 p) { return mix(rgb(0xFFFBF2), rgb(0xFFECD2), clamp01((p.y - 40) / 1100)); });
  cv.fillColor([&](Vec2 p) { return std::fabs(shape(p) + 26) - 2; }, rgb(0xF2C48F, 0.8f));
  return cv;
}

Canvas UiArt::newRecordBadge() {
  const int S = 360;
  Canvas cv(S, S);
  const Vec2 c{S / 2.0f, S / 2.0f};
  // The 24 points alternate between radii 170 and 146. Growing the burst by 4 blunts the tips and
  // still keeps them inside the half width of 180.
  const auto burst = sdf::starPoints(c, 24, 170, 146, -kPi / 2);
  auto outer = [&](Vec2 p) { return sdf::polygon(p, burst) - 4; };
  cv.fill(
      [&](Vec2 p) {
        return outer(p - Vec2{0, 6});
      },
      [](Vec2) { return rgb(0x000000, 0.2f); }, 8.0f);
  cv.fillColor(outer, rgb(0xB87800));
  cv.fill([&](Vec2 p) { return outer(p) + 6; },
          [&](Vec2 p) { return mix(rgb(0xFFE27A), rgb(0xF2A900), clamp01((p.y - 20) / 320)); });
  cv.fillColor([&](Vec2 p) { return sdf::circle(p, c, 122); }, rgb(0xFFFFFF));
  cv.fill([&](Vec2 p) { return sdf::circle(p, c, 112); },
          [&](Vec2 p) { return mix(rgb(0xFF5A4E), rgb(0xC62828), clamp01((p.y - 70) / 220)); });
  // The gloss covers the disc down to y = 170, where its alpha has also fallen to 0, so the cut
  // does not show.
  cv.fill([&](Vec2 p) { return sdf::intersect(sdf::circle(p, c, 106), p.y - c.y + 10); },
          [&](Vec2 p) { return rgb(0xFFFFFF, 0.18f * (1 - clamp01((p.y - 70) / 100))); }, 2.0f);
  // Small stars on the rim of the red disc, top and bottom.
  for (Vec2 s : {Vec2{0, -86}, Vec2{-58, -68}, Vec2{58, -68}}) {
    // The star straight above the centre is larger, 16 against 11, and the two beside it sit
    // slightly lower.
    const auto pts = star(c + s, s.x == 0 ? 16.0f : 11.0f, s.x == 0 ? 7.0f : 4.8f);
    cv.fillColor([&](Vec2 p) { return sdf::polygon(p, pts); }, rgb(0xFFE27A));
  }
  return cv;
}

Canvas UiArt::congratsRibbon() {
  const int W = 900, H = 240;
  Canvas cv(W, H);
  const Color back = rgb(0xB71C1C), fold = rgb(0x6D0B0B);
  // Tails behind the band, each with a V notch at its outer end.
  for (int side = -1; side <= 1; side += 2) {
    // Mirrors a distance from the middle: 300 becomes x = 150 on the left and 750 on the right, so
    // one list of points describes both tails.
    auto tx = [&](float x) { return W / 2.0f + side * x; };
    const std::vector<Vec2> tail = {
        {tx(300), 74}, {tx(446), 74}, {tx(400), 144}, {tx(446), 214}, {tx(300), 214}};
    // This dark triangle starts at the band's lower edge, y = 170, and reads as cloth folded
    // behind it. The band extends 330 from the middle and is drawn later, so it hides the tails'
    // inner ends at 300.
    const std::vector<Vec2> tuck = {{tx(300), 170}, {tx(360), 214}, {tx(300), 214}};
    cv.fill(
        [&](Vec2 p) {
          return sdf::polygon(p - Vec2{0, 6}, tail);
        },
        [](Vec2) { return rgb(0x000000, 0.2f); }, 6.0f);
    cv.fill([&](Vec2 p) { return sdf::polygon(p, tail); },
            [&](Vec2 p) { return mix(lighter(back, 0.1f), scaled(back, 0.85f), p.y / H); });
    cv.fillColor([&](Vec2 p) { return sdf::polygon(p, tuck); }, fold);
  }
  // Front band.
  const Vec2 c{W / 2.0f, 100};
  auto band = [&](Vec2 p) { return sdf::roundBox(p, c, {330, 70}, 10); };
  cv.fill(
      [&](Vec2 p) {
        return band(p - Vec2{0, 6});
      },
      [](Vec2) { return rgb(0x000000, 0.22f); }, 6.0f);
  cv.fill(band,
          [&](Vec2 p) { return mix(rgb(0xFF5A4E), rgb(0xD32F2F), clamp01((p.y - 30) / 140)); });
  cv.fill([&](Vec2 p) { return sdf::intersect(band(p) + 8, p.y - 100); },
          [](Vec2 p) { return rgb(0xFFFFFF, 0.28f * (1 - clamp01((p.y - 38) / 62))); });
  // Stitches along the edges.
  for (float y : {44.0f, 156.0f}) {
    cv.fill(
        [&](Vec2 p) {
          // Repeats one stitch every 28 pixels, 16 long with its round ends. The cut below keeps x
          // between 140 and 760, so x - 100 is positive wherever a stitch shows and fmod does not
          // change sign there.
          const float u = std::fmod(p.x - 100, 28.0f) - 14;
          const float d = sdf::capsule({u, p.y}, {-6, y}, {6, y}, 2);
          return sdf::intersect(d, std::fabs(p.x - c.x) - 310);
        },
        [](Vec2) { return rgb(0xFFFFFF, 0.55f); });
  }
  return cv;
}

Canvas UiArt::white() {
  Canvas cv(16, 16);
  cv.fillColor([](Vec2) { return -1.0f; }, rgb(0xFFFFFF));
  return cv;
}

std::vector<UiArt::Item> UiArt::all() {
  // Every picture is drawn anew here and all of them are held in memory together until the caller
  // releases the list. The check box is listed both as separate layers and as finished on and off
  // states.
  std::vector<Item> items;
  items.push_back({"background.png", background()});
  items.push_back({"floor.png", floor()});
  items.push_back({"button_start.png", startButton()});
  items.push_back({"button.png", button()});
  items.push_back({"button_round.png", roundButton()});
  items.push_back({"button_hammer.png", hammerButton()});
  items.push_back({"button_ladder.png", ladderButton()});
  items.push_back({"checkbox_frame.png", checkboxFrame()});
  items.push_back({"checkbox_check.png", checkboxCheck()});
  items.push_back({"checkbox_on.png", checkbox(true)});
  items.push_back({"checkbox_off.png", checkbox(false)});
  items.push_back({"badge_count.png", countBadge()});
  items.push_back({"scorebar_frame.png", scoreBarFrame()});
  items.push_back({"scorebar_fill.png", scoreBarFill()});
  items.push_back({"marker_blue.png", marker(false)});
  items.push_back({"marker_gold.png", marker(true)});
  items.push_back({"danger_line.png", dangerLine()});
  items.push_back({"panel.png", panel()});
  items.push_back({"new_record.png", newRecordBadge()});
  items.push_back({"congrats_ribbon.png", congratsRibbon()});
  items.push_back({"white.png", white()});
  return items;
}

} // namespace assetgen
