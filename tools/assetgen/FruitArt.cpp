/*
 * Paints the fruit and juice-splash pictures out of signed-distance shapes. A kind number picks a
 * row of the colour table, the row's diameter sets the picture size, and a short-lived painter
 * fills a canvas and hands it over. The fruit painter works from back to front, so the order of
 * its calls decides what covers what; its positions are fractions of the body radius, and its
 * wrapped patterns use longitude and latitude on a sphere. The splash painter first collects
 * random streaks and drops, then joins them with a wobbly blob in one distance function. Random
 * placement starts from fixed seeds, so adding or reordering draws changes the pictures.
 */
#include "FruitArt.h"

#include "Rng.h"

#include <cmath>
#include <stdexcept>

namespace assetgen {

namespace {

// One table row per kind. The painters keep a reference to their row, so the table has to outlive
// them, which its static storage ensures.
struct Look {
  float diameter;   // world units
  unsigned base;    // skin colour
  unsigned outline; // cartoon outline
  unsigned juice;   // splash colour
};

// Kinds 1..11: cherry, strawberry, grape, orange, persimmon, apple, pear, peach, pineapple,
// melon, watermelon. The largest is 45 % of a 10-unit bowl.
const Look kLooks[FruitArt::kKinds] = {
    {0.52f, 0xD81E3C, 0x7A0C1F, 0xE3263F}, {0.72f, 0xFF4760, 0xA3122B, 0xFF5A70},
    {0.92f, 0x9150C8, 0x4A1F70, 0xA868DC}, {1.16f, 0xFF9F1C, 0xB5600A, 0xFFB340},
    {1.40f, 0xF56A1F, 0x9E3A0B, 0xFF8038}, {1.70f, 0xE8413A, 0x8E1B16, 0xF0554A},
    {2.05f, 0xE9DA55, 0x9C8A1E, 0xF2E77E}, {2.45f, 0xFFB4A2, 0xCC6E5C, 0xFFA894},
    {2.95f, 0xFFC93A, 0xB37B0E, 0xFFD75A}, {3.60f, 0xAEDC7C, 0x5C8E33, 0xC3EC8A},
    {4.50f, 0x3FAE49, 0x1C5E24, 0xF2475A},
};

const Look& lookOf(int kind) {
  // Kinds count from 1 but the table from 0, so kind 1 reads row 0 and kind 11 row 10. Kinds 0 and
  // 12 throw before the table is indexed.
  if (kind < 1 || kind > FruitArt::kKinds)
    throw std::invalid_argument("fruit kind out of range: " + std::to_string(kind));
  return kLooks[kind - 1];
}

// The round body: centre and radius inside the outline.
struct Ball {
  Vec2 c;
  float r;
};

// Point p seen on the unit sphere of the ball (x right, y down, z towards the viewer).
struct Sphere {
  float x, y, z;
};

// Divides the offset from the centre by the radius and lifts the point onto the front half of the
// sphere. A point half a radius to the right gives x = 0.5 and z = sqrt(0.75), about 0.87. Outside
// the ball x and y keep growing while z stays 0, so parts that stick out can still be shaded.
Sphere onSphere(const Ball& b, Vec2 p) {
  const float x = (p.x - b.c.x) / b.r, y = (p.y - b.c.y) / b.r;
  const float rr = std::min(x * x + y * y, 1.0f);
  return {x, y, std::sqrt(1 - rr)};
}

// Longitude and latitude of a sphere point, for patterns that wrap around the fruit.
Vec2 lonLat(Sphere s) {
  const float lat = std::asin(std::clamp(s.y, -1.0f, 1.0f));
  // Radius of the circle of latitude through the point. The floor keeps it at 0.01 or more, so the
  // division below can't hit zero at the poles. On the equator it is 1, and x = 0.5 gives a
  // longitude of about 0.52 rad.
  const float ring = std::sqrt(std::max(1 - s.y * s.y, 1e-4f));
  const float lon = std::asin(std::clamp(s.x / ring, -1.0f, 1.0f));
  return {lon, lat};
}

// Light from the upper left, soft sheen near it and a little bounce light on the lower right.
Color shade(Color albedo, Sphere s) {
  // Dot product of the surface direction with a light vector of nearly unit length. At the centre
  // of the fruit it is 0.70, giving a brightness of 0.60 + 0.52 * 0.70 = 0.96; the full range is
  // 0.60 to 1.12, and scaled() clamps the channels.
  const float diff = clamp01(-0.42f * s.x - 0.58f * s.y + 0.70f * s.z);
  Color c = scaled(albedo, 0.60f + 0.52f * diff);
  c = lighter(c, smoothstep(0.80f, 1.0f, diff) * 0.30f);
  const float edge = smoothstep(0.6f, 1.0f, std::sqrt(s.x * s.x + s.y * s.y));
  // The edge factor holds the bounce back until 60 % of the way to the rim, so the middle of the
  // fruit keeps its plain shading.
  const float bounce = edge * clamp01(0.5f * s.x + 0.8f * s.y);
  return mix(c, lighter(albedo, 0.1f), bounce * 0.35f);
}

// Distance to a leaf that is the overlap of two equal circles, starting at base and pointing along
// angle. The radius follows from half the length and half the width: for len 8 and width 4 it is
// (16 + 4) / 4 = 5, with the centres 3 off the axis, so the circles cross at both tips and reach 5
// - 3 = 2 to each side in the middle. The width must not be zero.
float leaf(Vec2 p, Vec2 base, float len, float width, float angle) {
  Vec2 q = rotate(p - base, -angle);
  q.x -= len / 2;
  const float a = len / 2, bw = width / 2;
  const float R = (a * a + bw * bw) / (2 * bw);
  const float d1 = length(q - Vec2{0, -(R - bw)}) - R;
  const float d2 = length(q - Vec2{0, R - bw}) - R;
  return std::max(d1, d2);
}

class FruitPainter {
public:
  // The members are initialised in the order they are declared, and the canvas needs the size, so
  // _size has to stay declared before _canvas. The outline is 4.5 % of the half width but at least
  // 1.6 pixels: kind 1 is 52 pixels wide and gets 1.6 instead of 1.17, which leaves a body radius
  // of 24.4.
  explicit FruitPainter(int kind)
      : _kind(kind), _look(lookOf(kind)), _size(FruitArt::pixelSize(kind)), _canvas(_size, _size) {
    const float R = _size / 2.0f;
    _outline = std::max(1.6f, 0.045f * R);
    _ball = {{R, R}, R - _outline};
  }

  // Builds the picture in layers: skin, surface marks, highlights, face, then stem and leaves.
  // Kinds without a case here have their pattern, if there is one, in albedo(). The canvas is
  // moved out at the end, so a painter is good for one call.
  Canvas paint() {
    body();
    switch (_kind) {
    case 2:
      seeds();
      break;
    case 4:
      pores(0xFFC060, 0xD87A08, 0.022f, 140);
      break;
    case 7:
      pores(0xB8952A, 0xB8952A, 0.016f, 70);
      break;
    case 8:
      crease();
      break;
    default:
      break;
    }
    gloss();
    face();
    top();
    return std::move(_canvas);
  }

private:
  int _kind;
  const Look& _look;
  int _size;
  Canvas _canvas;
  float _outline = 0;
  Ball _ball{};

  float r() const { return _ball.r; }
  // Turns body units into pixels: (0, 0) is the centre, (0, -1) the top of the body and (1, 0) its
  // right edge, with y pointing down.
  Vec2 at(float x, float y) const { return _ball.c + Vec2{x * _ball.r, y * _ball.r}; }
  float inBody(Vec2 p) const { return sdf::circle(p, _ball.c, _ball.r); }

  // Skin colour before lighting, with the kind's pattern.
  Color albedo(Vec2 p) const {
    const Color base = rgb(_look.base);
    const Sphere s = onSphere(_ball, p);
    // One and a half pixels expressed in sphere units. The patterns multiply it by their own
    // frequency so that their edges blur over about the same width on small and large fruits.
    const float aa = 1.5f / r();
    switch (_kind) {
    case 3: // grape: a dusty bloom towards the rim
      return mix(base, rgb(0xC9A8E8), 0.18f * (s.x * s.x + s.y * s.y));
    case 5: // persimmon: a little redder at the bottom
      return mix(base, rgb(0xE0481A), 0.35f * clamp01(s.y));
    case 6: // apple: red with a golden flush towards the light and faint streaks
    {
      const Vec2 ll = lonLat(s);
      // Longitude runs over half a turn on the visible side, so a factor of 26 gives about 13
      // streaks. The noise shifts their phase with latitude, which bends them.
      const float streak = 0.5f + 0.5f * std::sin(ll.x * 26 + 3 * Rng::fbm(606, ll.y * 3, ll.x, 2));
      Color c = mix(base, rgb(0xFFB347), 0.42f * smoothstep(-0.1f, 0.9f, -0.6f * s.x - 0.5f * s.y));
      return mix(c, rgb(0xB71C1C), 0.12f * streak);
    }
    case 7: // pear: greener shoulders
      // The limits are given high to low, which turns the ramp round: the weight is 0 from y = 0.2
      // downwards and reaches 1 at y = -0.9 near the top.
      return mix(base, rgb(0xBFD34A), 0.55f * smoothstep(0.2f, -0.9f, s.y));
    case 8: // peach: blush on the right
      return mix(base, rgb(0xFF7A78), 0.55f * smoothstep(-0.3f, 0.9f, 0.85f * s.x - 0.3f * s.y));
    case 9: { // pineapple: diamond scales
      const Vec2 ll = lonLat(s);
      const float k = 2.6f;
      // Adding and subtracting longitude and latitude gives two diagonal axes. Scale borders lie
      // where u or v is a whole number, so the distance to the nearest integer, 0 to 0.5, tells
      // how close a point is to a border.
      const float u = (ll.x + ll.y) * k, v = (ll.x - ll.y) * k;
      const float du = std::fabs(u - std::round(u)), dv = std::fabs(v - std::round(v));
      // Near the rim the surface turns away and more of the pattern falls into one pixel, so the
      // blur widens by 1 / z. The floor of 0.3 limits this to about 3.3 times and avoids dividing
      // by zero at the rim.
      const float fade = 1.0f / std::max(s.z, 0.3f);
      const float w = 0.07f, soft = k * aa * fade * 1.5f;
      const float line = 1 - smoothstep(w, w + soft, std::min(du, dv));
      // Offset from the middle of the scale, -0.5 to 0.5 on both axes; it places the dark dot and
      // the lighter centre.
      const float cu = u - std::floor(u) - 0.5f, cv = v - std::floor(v) - 0.5f;
      const float dot = 1 - smoothstep(0.10f, 0.10f + soft, std::sqrt(cu * cu + cv * cv));
      Color c = mix(base, rgb(0xFFE07A), 0.35f * (1 - std::sqrt(cu * cu + cv * cv) * 2));
      c = mix(c, rgb(0xC27E0E), 0.75f * line);
      return mix(c, rgb(0x9A5E0A), 0.6f * dot);
    }
    case 10: { // melon: a pale net over a mottled skin
      const Vec2 ll = lonLat(s);
      const float mottle = Rng::fbm(1010, ll.x * 5, ll.y * 5, 3);
      Color c = mix(base, rgb(0x8CC45E), 0.35f * clamp01(mottle + 0.3f));
      const float border = Rng::cellBorder(1011, ll.x * 3.2f, ll.y * 3.2f);
      // The factor 3.2 has to match the scale passed to cellBorder(), because it converts the
      // pixel blur into the units of that result.
      const float soft = 3.2f * aa * 1.5f / std::max(s.z, 0.3f);
      const float w = 0.035f;
      const float net = 1 - smoothstep(w, w + soft, border);
      return mix(c, rgb(0xEEF7D2), 0.85f * net);
    }
    case 11: { // watermelon: dark zigzag stripes
      const Vec2 ll = lonLat(s);
      const float jag = 0.12f * std::sin(ll.y * 22) + 0.06f * Rng::fbm(1111, ll.y * 9, ll.x, 2);
      // The visible half turn covers nine periods, so about nine stripes show. A stripe is solid
      // within 0.18 of a whole number, roughly a third of the period. With no jag the centre of
      // the fruit has phase 0.25, which is 0.25 from the nearest stripe, so plain skin shows
      // there.
      const float phase = ll.x * (9 / kPi) + jag + 0.25f;
      const float f = std::fabs(phase - std::round(phase)); // 0 on a stripe's centre
      const float soft = (9 / kPi) * aa * 1.5f / std::max(s.z, 0.3f);
      const float stripe = 1 - smoothstep(0.18f, 0.18f + soft, f);
      return mix(base, rgb(0x1E6B2C), 0.9f * stripe);
    }
    default:
      return base;
    }
  }

  void body() {
    const Vec2 c = _ball.c;
    const float outer = _size / 2.0f;
    // The outline is a full disc reaching the picture's edges. The smaller skin disc goes over it
    // and leaves a ring showing.
    _canvas.fillColor([&](Vec2 p) { return sdf::circle(p, c, outer); }, rgb(_look.outline));
    _canvas.fill([&](Vec2 p) { return inBody(p); },
                 [&](Vec2 p) { return shade(albedo(p), onSphere(_ball, p)); });
  }

  // A flat colour lit like the skin, for things stuck onto the fruit.
  Color lit(Color c, Vec2 p) const {
    Color s = shade(c, onSphere(_ball, p));
    s.a = c.a;
    return s;
  }

  // Lays the seeds out like bricks: rows 0.192 apart, with odd rows shifted by half a step, and
  // then a small jitter. Both jitter values are drawn before the skip tests, so changing the area
  // kept clear for the face doesn't move the remaining seeds.
  void seeds() {
    Rng rng(2002);
    const float step = 0.24f;
    int row = 0;
    for (float y = -0.62f; y < 0.95f; y += step * 0.8f, ++row) {
      for (float x = -1.0f + (row % 2) * step / 2; x < 1.0f; x += step) {
        const float jx = x + rng.range(-0.03f, 0.03f), jy = y + rng.range(-0.03f, 0.03f);
        // Drops seeds further out than about 0.88 of the radius, where they would run into the
        // outline.
        if (jx * jx + jy * jy > 0.78f) continue;
        if (std::fabs(jx) < 0.62f && jy > -0.12f && jy < 0.42f) continue; // keep the face clear
        const Vec2 q = at(jx, jy);
        // Narrows seeds towards the rim as the surface turns away: at (0.6, 0.6) the factor is
        // sqrt(0.28), about 0.53. The floor keeps it from going below about 0.32.
        const float sx = std::sqrt(std::max(1 - jx * jx - jy * jy, 0.1f));
        const float ax = 0.035f * r() * sx, ay = 0.055f * r();
        // A dark copy slightly lower is drawn first; the seed then covers most of it and leaves a
        // shadow along its lower edge.
        _canvas.fill(
            [&](Vec2 p) {
              return sdf::ellipse(p, q + Vec2{0, 0.02f * r()}, ax, ay);
            },
            [&](Vec2) { return rgb(0xB01030, 0.5f); });
        _canvas.fill([&](Vec2 p) { return sdf::ellipse(p, q, ax, ay); },
                     [&](Vec2 p) { return lit(rgb(0xFFE38A), p); });
      }
    }
  }

  // Scatters small faint dots of two alternating tones; passing one colour twice gives a single
  // tone. The count is the number of tries, so fewer dots appear because those over the face are
  // skipped.
  void pores(unsigned light, unsigned dark, float size, int count) {
    Rng rng(3000 + _kind);
    for (int i = 0; i < count; ++i) {
      // The square root spreads the dots evenly over the area. Using the plain random value as the
      // distance would crowd them around the centre; with the root, 0.25 becomes 0.5 before the
      // 0.9 limit is applied.
      const float a = rng.range(0, 2 * kPi), d = std::sqrt(rng.uniform()) * 0.9f;
      const float x = std::cos(a) * d, y = std::sin(a) * d;
      if (std::fabs(x) < 0.6f && y > -0.1f && y < 0.45f) continue;
      const Color c = rgb(i % 2 ? light : dark, 0.35f);
      const Vec2 q = at(x, y);
      const float rr = size * r() * std::max(0.5f, std::sqrt(1 - d * d));
      _canvas.fillColor([&](Vec2 p) { return sdf::circle(p, q, rr); }, c);
    }
  }

  // Draws a piece of a large circle centred above the body on the right. With y down, its angles
  // point to the lower left of that centre, so the line runs from about (-0.28, -0.49) to (0.37,
  // -0.07) in body units. Intersecting with the body keeps it off the outline.
  void crease() {
    const Vec2 c = at(0.55f, -1.05f);
    const float R = 1.0f * r();
    _canvas.fill(
        [&](Vec2 p) {
          return sdf::intersect(sdf::arc(p, c, R, 1.75f, 2.55f, 0.022f * r()), inBody(p));
        },
        [&](Vec2) { return rgb(0xD9685C, 0.55f); }, std::max(1.0f, 0.03f * r()));
  }

  // The highlights sit at the upper left to agree with the light in shade(). The ellipse is tilted
  // so that its long side follows the nearby rim.
  void gloss() {
    const Vec2 g = at(-0.42f, -0.46f);
    const float R = r();
    _canvas.fill([&](Vec2 p) { return sdf::ellipse(p, g, 0.30f * R, 0.14f * R, -0.75f); },
                 [](Vec2) { return rgb(0xFFFFFF, 0.6f); }, std::max(1.0f, 0.08f * R));
    const Vec2 d = at(-0.72f, -0.08f);
    _canvas.fill([&](Vec2 p) { return sdf::circle(p, d, 0.05f * R); },
                 [](Vec2) { return rgb(0xFFFFFF, 0.55f); }, std::max(1.0f, 0.03f * R));
  }

  void face() {
    // The smallest fruits get a slightly bigger face so it still reads on a phone.
    const float R = r() * (_kind <= 2 ? 1.2f : 1.0f);
    // Eye radius, with a floor of 2.2 pixels so that the eyes don't vanish on small pictures.
    const float e = std::max(2.2f, 0.085f * R);
    const Color ink = rgb(0x2B1B17);
    const float ey = 0.10f;
    // at() works with the true body radius, so the spacing of the features has to grow by the same
    // factor as their size: for kinds 1 and 2 the eyes move from 0.28 to about 0.34 of the radius.
    const float k = R / r();
    for (int side = -1; side <= 1; side += 2) {
      const Vec2 eye = at(side * 0.28f * k, ey);
      _canvas.fillColor([&](Vec2 p) { return sdf::circle(p, eye, e); }, ink);
      const Vec2 glint = eye + Vec2{-0.3f * e, -0.35f * e};
      _canvas.fillColor([&](Vec2 p) { return sdf::circle(p, glint, 0.38f * e); },
                        rgb(0xFFFFFF, 0.95f));
      const Vec2 cheek = at(side * 0.50f * k, ey + 0.17f * k);
      _canvas.fill([&](Vec2 p) { return sdf::ellipse(p, cheek, 0.13f * R, 0.075f * R); },
                   [](Vec2) { return rgb(0xFF5E8A, 0.45f); }, std::max(1.0f, 0.05f * R));
    }
    const Vec2 mouth = at(0, ey + 0.06f * k);
    const float w = std::max(0.8f, 0.028f * R);
    _canvas.fillColor(
        [&](Vec2 p) { return sdf::arc(p, mouth, 0.10f * R, 0.22f * kPi, 0.78f * kPi, w); }, ink);
  }

  // A stem from a to b; b is moved down if the stem would leave the picture at the top.
  void stem(Vec2 a, Vec2 b, float ra, float rb, unsigned colour = 0x7B4A2A) {
    const float o = _outline * 0.6f;
    // The limit includes the cap radius and the outline, so the whole rounded end stays inside.
    // For the cherry, the requested y is 26 - 1.2 * 24.4 = -3.3, and it becomes 1.5 + 1.46 + 0.96
    // = 3.9. Point a stays where it is, so a stem that is pushed down gets shorter.
    b.y = std::max(b.y, topY() + rb + o);
    _canvas.fill([&](Vec2 p) { return sdf::taperedCapsule(p, a, b, ra + o, rb + o); },
                 [&](Vec2) { return rgb(0x3B2414); });
    _canvas.fill([&](Vec2 p) { return sdf::taperedCapsule(p, a, b, ra, rb); },
                 [&](Vec2 p) {
                   // Runs the tone sideways from light on the left to the full colour on the
                   // right: on an upright stem t is about 0.2 at the left edge and 0.8 at the
                   // right. The floor of one pixel stops very thin stems from getting a hard step.
                   const float t = clamp01((p.x - a.x) / std::max(ra, 1.0f) * 0.3f + 0.5f);
                   return mix(lighter(rgb(colour), 0.25f), rgb(colour), t);
                 });
  }

  // Highest point (smallest y) of a leaf, outline included.
  float leafTop(Vec2 base, float len, float width, float angle) const {
    const float a = len / 2, bw = width / 2;
    const float R = (a * a + bw * bw) / (2 * bw);
    float top = 1e9f;
    for (int i = 0; i <= 64; ++i) {
      const float x = len * i / 64.0f;
      const float h =
          std::max(0.0f, std::sqrt(std::max(R * R - (x - a) * (x - a), 0.0f)) - (R - bw));
      for (float side : {-1.0f, 1.0f}) top = std::min(top, (base + rotate({x, side * h}, angle)).y);
    }
    return top - _outline * 0.7f;
  }

  // A leaf from base along angle; moved down if it would leave the picture at the top.
  void leafAt(Vec2 base, float len, float width, float angle, unsigned colour = 0x4CAF50) {
    const float top = leafTop(base, len, width, angle);
    // The whole leaf slides down, unlike a stem, so its length and angle stay as asked but its
    // base may end up lower than the caller gave.
    if (top < topY()) base.y += topY() - top;
    const float o = _outline * 0.7f;
    _canvas.fillColor(
        [&](Vec2 p) {
          // The outline is the same leaf made longer and wider by twice the margin. Its base is
          // pulled back by one margin, so the extra length is shared between both ends.
          return leaf(p, base - rotate({o, 0}, angle), len + 2 * o, width + 2 * o, angle);
        },
        rgb(0x1F5A22));
    const Color c = rgb(colour);
    _canvas.fill([&](Vec2 p) { return leaf(p, base, len, width, angle); },
                 [&](Vec2 p) {
                   const Vec2 q = rotate(p - base, -angle);
                   const float side = q.y / (width / 2); // -1 .. 1 across the leaf
                   return mix(lighter(c, 0.2f), scaled(c, 0.78f), clamp01(0.5f + 0.5f * side));
                 });
    // The vein stops at 85 % of the length and tapers, which keeps it inside the pointed tip.
    const Vec2 tip = base + rotate({len * 0.85f, 0}, angle);
    _canvas.fillColor(
        [&](Vec2 p) { return sdf::taperedCapsule(p, base, tip, width * 0.05f, width * 0.015f); },
        withAlpha(lighter(c, 0.45f), 0.8f));
  }

  // Top of the picture, where stems and leaves go; kept inside the square.
  float topY() const { return 1.5f; }

  // Adds the stem, leaves or crown after everything else, so they cover the outline and the skin.
  // Within a kind the call order matters too: the orange's nub comes after its leaf and hides
  // where the leaf starts.
  void top() {
    const float R = r();
    const float high = -1.2f; // stems reach for the top edge; stem() stops them inside
    switch (_kind) {
    case 1: // cherry: long stem and a leaf
      stem(at(0.0f, -0.70f), at(0.16f, high), 0.08f * R, 0.06f * R, 0x5E7B2A);
      leafAt(at(0.14f, -0.98f), 0.62f * R, 0.30f * R, 0.30f);
      break;
    case 2: { // strawberry: green crown of sepals
      const Vec2 c = at(0, -0.80f);
      // The star is built around the origin so that squashing y to 42 % flattens it about its own
      // centre; only then is it moved to its place on the fruit.
      auto pts = sdf::starPoints({0, 0}, 7, 0.58f * R, 0.2f * R, -kPi / 2);
      for (Vec2& v : pts) v = c + Vec2{v.x, v.y * 0.42f};
      _canvas.fill([&](Vec2 p) { return sdf::polygon(p, pts) - _outline * 0.6f; },
                   [](Vec2) { return rgb(0x1F5A22); });
      _canvas.fill([&](Vec2 p) { return sdf::polygon(p, pts); },
                   [&](Vec2 p) {
                     return mix(rgb(0x6CCB5F), rgb(0x2E8B3A),
                                clamp01((p.y - c.y) / (0.25f * R) + 0.5f));
                   });
      stem(at(0, -0.82f), at(0.05f, high), 0.07f * R, 0.055f * R, 0x5E8B2A);
      break;
    }
    case 3: { // grape: short stem, a curl and a small leaf
      const Vec2 curl = at(0.26f, -0.88f);
      _canvas.fillColor(
          [&](Vec2 p) { return sdf::arc(p, curl, 0.09f * R, -kPi * 0.9f, kPi * 0.6f, 0.03f * R); },
          rgb(0x5E8B2A));
      stem(at(0, -0.80f), at(0.05f, high), 0.07f * R, 0.055f * R, 0x6D8B3A);
      leafAt(at(-0.04f, -0.86f), 0.52f * R, 0.28f * R, kPi - 0.25f);
      break;
    }
    case 4: // orange: a stem nub and a leaf
      leafAt(at(0.03f, -0.88f), 0.58f * R, 0.28f * R, 0.22f);
      stem(at(0, -0.84f), at(0.0f, -0.96f), 0.075f * R, 0.065f * R, 0x6D8B3A);
      break;
    case 5: { // persimmon: four broad sepals
      const Color sep = rgb(0x6E8B2F);
      struct Sepal {
        float x, y, ax, ay, ang;
      };
      const Sepal sepals[] = {{-0.24f, -0.80f, 0.28f, 0.10f, 0.22f},
                              {0.24f, -0.80f, 0.28f, 0.10f, -0.22f},
                              {0.0f, -0.76f, 0.12f, 0.15f, 0.0f},
                              {0.0f, -0.87f, 0.22f, 0.075f, 0.0f}};
      // Outline and fill are drawn together for one sepal before the next, so a later sepal keeps
      // its dark edge where it overlaps an earlier one.
      for (const Sepal& s : sepals) {
        const Vec2 c = at(s.x, s.y);
        _canvas.fillColor(
            [&](Vec2 p) {
              return sdf::ellipse(p, c, s.ax * R + _outline * 0.6f, s.ay * R + _outline * 0.6f,
                                  s.ang);
            },
            rgb(0x2F4A12));
        _canvas.fill([&](Vec2 p) { return sdf::ellipse(p, c, s.ax * R, s.ay * R, s.ang); },
                     [&](Vec2 p) {
                       return mix(lighter(sep, 0.25f), scaled(sep, 0.8f),
                                  clamp01((p.y - c.y) / (s.ay * R) * 0.5f + 0.5f));
                     });
      }
      stem(at(0, -0.86f), at(0.03f, high), 0.07f * R, 0.06f * R, 0x6B4A2A);
      break;
    }
    case 6: // apple: stem from a dimple, one leaf
      _canvas.fillColor(
          [&](Vec2 p) {
            // The circle's centre lies above the body and the arc is its lowest part, bottoming
            // out at -1.10 + 0.34 = -0.76, just below the foot of the stem.
            return sdf::arc(p, at(0, -1.10f), 0.34f * R, 0.32f * kPi, 0.68f * kPi, 0.025f * R);
          },
          rgb(0x8E1B16, 0.6f));
      stem(at(0, -0.80f), at(0.06f, high), 0.06f * R, 0.045f * R);
      leafAt(at(0.06f, -0.88f), 0.56f * R, 0.27f * R, 0.2f);
      break;
    case 7: // pear: long stem leaning left and a leaf
      stem(at(0, -0.78f), at(-0.10f, high), 0.06f * R, 0.04f * R);
      leafAt(at(-0.06f, -0.9f), 0.52f * R, 0.24f * R, kPi - 0.22f, 0x6DBE45);
      break;
    case 8: // peach: two leaves
      stem(at(0, -0.84f), at(0, -0.97f), 0.055f * R, 0.05f * R);
      leafAt(at(0.03f, -0.9f), 0.54f * R, 0.26f * R, 0.22f);
      leafAt(at(-0.03f, -0.9f), 0.44f * R, 0.22f * R, kPi - 0.3f, 0x66BB6A);
      break;
    case 9: { // pineapple: spiky crown
      const float angles[] = {-0.85f, 0.85f, -0.45f, 0.45f, 0.0f};
      const float xs[] = {-0.10f, 0.10f, -0.05f, 0.05f, 0.0f};
      // Goes from the outer pair to the middle leaf, so the upright one ends up in front. The
      // angles are measured from straight up. The middle leaf would end about 3.6 pixels above the
      // picture with its outline, so leafAt() lowers it by about 5 pixels.
      for (int i = 0; i < 5; ++i) {
        const float ang = -kPi / 2 + angles[i];
        const Vec2 base = at(xs[i], -0.52f);
        leafAt(base, (i < 2 ? 0.46f : 0.52f) * R * 1.0f, 0.2f * R, ang,
               i < 2 ? 0x2E8B3A : (i < 4 ? 0x3C9A40 : 0x4CAF50));
      }
      break;
    }
    case 10: { // melon: T-shaped stem
      const float y0 = -0.95f;
      stem(at(0, -0.84f), at(0, y0), 0.065f * R, 0.055f * R, 0x8BA84B);
      // The bar is level because y0 leaves enough room: its y is about 16.7 pixels and the limit
      // in stem() about 15. A higher y0 would push down just the second end and tilt the bar.
      stem(at(-0.11f, y0), at(0.11f, y0), 0.05f * R, 0.05f * R, 0x8BA84B);
      break;
    }
    case 11: { // watermelon: a curly stem
      const Vec2 curl = at(0.12f, -0.90f);
      _canvas.fillColor(
          [&](Vec2 p) { return sdf::arc(p, curl, 0.06f * R, -kPi * 0.95f, kPi * 0.5f, 0.02f * R); },
          rgb(0x6D8B3A));
      stem(at(0, -0.84f), at(0.02f, high), 0.045f * R, 0.035f * R, 0x6D8B3A);
      break;
    }
    default:
      break;
    }
  }
};

// A burst of juice: a wobbly blob with streaks and droplets flying out.
class SplashPainter {
public:
  explicit SplashPainter(int kind)
      : _kind(kind), _look(lookOf(kind)), _size(FruitArt::splashSize(kind)), _canvas(_size, _size) {
  }

  // Draws the random numbers for the whole burst first and paints afterwards, because the outline
  // and the filling have to use exactly the same shape.
  Canvas paint() {
    const float S = static_cast<float>(_size);
    const Vec2 c{S / 2, S / 2};
    Rng rng(5000 + 31 * _kind);

    struct Streak {
      Vec2 a, b;
      float ra, rb;
    };
    std::vector<Streak> streaks;
    struct Drop {
      Vec2 c;
      float r;
    };
    std::vector<Drop> drops;
    const int n = 12 + static_cast<int>(rng.uniform() * 5);
    for (int i = 0; i < n; ++i) {
      // Each streak has its own equal slice of the circle and strays by at most 0.35 of a slice,
      // so neighbours stay at least 0.3 of a slice apart.
      const float ang = (i + rng.range(-0.35f, 0.35f)) * 2 * kPi / n;
      const Vec2 dir{std::cos(ang), std::sin(ang)};
      // One streak in three, starting with the second, is short and throws no drops, which breaks
      // up the regular star.
      const bool longOne = i % 3 != 1;
      const float reach = (longOne ? rng.range(0.34f, 0.42f) : rng.range(0.27f, 0.32f)) * S;
      const float tip = rng.range(0.010f, 0.018f) * S;
      streaks.push_back({c + dir * (0.2f * S), c + dir * reach, rng.range(0.05f, 0.08f) * S, tip});
      // Drops flying off the tip, getting smaller further out.
      float dist = reach + tip + 0.025f * S;
      float r = rng.range(0.018f, 0.03f) * S;
      const int count = longOne ? 1 + static_cast<int>(rng.uniform() * 2) : 0;
      for (int k = 0; k < count; ++k) {
        const float side = rng.range(-0.06f, 0.06f);
        const Vec2 d = rotate(dir, side);
        // Keeps the drop's outer edge within 0.485 of the picture size from the centre, a little
        // short of the border at 0.5. The distance is to the drop's centre, so its radius is added
        // before placing it and again before the gap to the next one.
        dist = std::min(dist + r, 0.485f * S - r);
        drops.push_back({c + d * dist, r});
        dist += r + rng.range(0.015f, 0.03f) * S;
        r *= 0.6f;
      }
    }
    for (int i = 0; i < 8; ++i) {
      const float ang = rng.range(0, 2 * kPi);
      const float r = rng.range(0.008f, 0.018f) * S;
      const float dist = rng.range(0.30f, 0.46f) * S;
      drops.push_back({c + Vec2{std::cos(ang), std::sin(ang)} * std::min(dist, 0.485f * S - r), r});
    }

    const std::uint32_t seed = 7000 + _kind;
    const float R0 = 0.26f * S;
    auto shape = [&](Vec2 p) {
      const Vec2 q = p - c;
      const float ang = std::atan2(q.y, q.x);
      // Position around the blob from 0 to 1. The noise is read over exactly one period, 7 or 16,
      // so it has the same value at both ends; otherwise a step would show on the left, where
      // atan2 jumps from pi to -pi.
      const float t = (ang + kPi) / (2 * kPi);
      const float wobble = 0.13f * Rng::periodicNoise(seed, t * 7, 7) +
                           0.07f * Rng::periodicNoise(seed + 1, t * 16, 16);
      float d = length(q) - R0 * (1 + wobble);
      for (const Streak& s : streaks)
        d = sdf::smoothUnite(d, sdf::taperedCapsule(p, s.a, s.b, s.ra, s.rb), 0.045f * S);
      for (const Drop& dr : drops) d = std::min(d, sdf::circle(p, dr.c, dr.r));
      return d;
    };

    const Color juice = rgb(_look.juice);
    const Color rim = scaled(juice, 0.8f);
    const float rimWidth = std::max(1.2f, 0.008f * S);
    _canvas.fillColor(shape, rim);
    // Adding the rim width to the distance shrinks the shape, so the darker colour painted before
    // stays visible as an edge. At 720 pixels it is 5.8 wide, and on small splashes it is at least
    // 1.2.
    _canvas.fill([&](Vec2 p) { return shape(p) + rimWidth; },
                 [&](Vec2 p) {
                   const float t = clamp01(length(p - c) / (0.45f * S));
                   return mix(lighter(juice, 0.45f), juice, smoothstep(0.0f, 0.8f, t));
                 });
    // Wet shine on the blob and on the larger drops.
    const Vec2 shine = c + Vec2{-0.09f * S, -0.10f * S};
    _canvas.fill([&](Vec2 p) { return sdf::ellipse(p, shine, 0.09f * S, 0.045f * S, -0.7f); },
                 [](Vec2) { return rgb(0xFFFFFF, 0.5f); }, std::max(1.0f, 0.03f * S));
    for (const Drop& dr : drops) {
      // Leaves out drops too small for a visible glint. The second drop on a streak is at most 0.6
      // * 0.03 = 0.018 of the size, so it falls under this limit, as do the loose drops.
      if (dr.r < 0.02f * S) continue;
      const Vec2 g = dr.c + Vec2{-0.3f * dr.r, -0.3f * dr.r};
      _canvas.fillColor([&](Vec2 p) { return sdf::circle(p, g, 0.3f * dr.r); },
                        rgb(0xFFFFFF, 0.6f));
    }
    if (_kind == 11) { // watermelon juice carries a few black seeds
      for (int i = 0; i < 5; ++i) {
        // Spreads the seeds evenly on a ring inside the blob. The quarter turn added to the angle
        // lays their long axis along the line from the centre, so they point outwards.
        const float ang = i * 2 * kPi / 5 + 0.4f;
        const Vec2 sc = c + Vec2{std::cos(ang), std::sin(ang)} * (0.13f * S);
        _canvas.fillColor(
            [&](Vec2 p) { return sdf::ellipse(p, sc, 0.012f * S, 0.02f * S, ang + kPi / 2); },
            rgb(0x2A1A14));
      }
    }
    return std::move(_canvas);
  }

private:
  int _kind;
  const Look& _look;
  int _size;
  Canvas _canvas;
};

} // namespace

float FruitArt::diameter(int kind) { return lookOf(kind).diameter; }

// Rounds to the nearest pixel, so a product that lands just under a whole number doesn't lose one.
// Kind 1 gives 52 and kind 11 gives 450.
int FruitArt::pixelSize(int kind) {
  return static_cast<int>(std::lround(diameter(kind) * kPixelsPerUnit));
}

// Scales the world diameter and rounds once, not the already rounded fruit size: kind 1 gives
// 83.2, so 83, and kind 11 gives 720.
int FruitArt::splashSize(int kind) {
  return static_cast<int>(std::lround(1.6f * diameter(kind) * kPixelsPerUnit));
}

// A fresh painter is made for each picture, so nothing carries over between calls. A kind outside
// the table throws while the painter is being built, before there is a canvas.
Canvas FruitArt::fruit(int kind) { return FruitPainter(kind).paint(); }

Canvas FruitArt::splash(int kind) { return SplashPainter(kind).paint(); }

} // namespace assetgen
