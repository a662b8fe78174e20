/*
 * Plays clips written in code from named flags. SetBool stamps the time a flag turns true and runs
 * the resets when it turns false; Update calls the clips of the true flags with the seconds since
 * that stamp. The pulses are ordinary clips whose two callbacks share a remembered rest value.
 */
#include "platform/ui/Animator.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

#include "platform/engine/Engine.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/Graphic.h"

namespace platform {
namespace {
// 0 at the start of each period, 1 half-way through.
float Swing(float t, float period) {
  // Written as a negation so that NaN is caught along with zero and negative periods.
  if (!(period > 0)) return 0;
  // With a period of 2, t = 0, 0.5, 1 and 2 give 0, 0.5, 1 and 0.
  return 0.5f - 0.5f * std::cos(2 * std::numbers::pi_v<float> * t / period);
}

Color* TintOf(GameObject& o) {
  if (auto* g = o.GetComponent<Graphic>()) return &g->color;
  if (auto* s = o.GetComponent<SpriteRenderer>()) return &s->color;
  return nullptr;
}
} // namespace

void Animator::SetBool(const std::string& name, bool value) {
  Flag& f = flags_[name];
  // Setting true again keeps the start time, so a caller may do it every frame without restarting
  // the clips.
  if (f.value == value) return;
  f.value = value;
  if (value) {
    f.since = Engine::Current().time;
    return;
  }
  auto it = clips_.find(name);
  if (it == clips_.end()) return;
  // Copied because a reset may add clips and reallocate the vector being walked.
  auto entries = it->second;
  for (auto& e : entries)
    if (e.onFalse) e.onFalse(gameObject());
}

bool Animator::GetBool(const std::string& name) const {
  auto it = flags_.find(name);
  return it != flags_.end() && it->second.value;
}

void Animator::AddClip(const std::string& flagName, Clip clip, Reset onFalse) {
  clips_[flagName].push_back({std::move(clip), std::move(onFalse)});
}

void Animator::AddAlphaPulse(const std::string& flagName, float period, float minAlpha) {
  // The alpha to come back to is the one the object had when the flag turned true.
  auto rest = std::make_shared<std::optional<float>>();
  AddClip(
      flagName,
      [=](GameObject& o, float t) {
        Color* c = TintOf(o);
        if (!c) return;
        // Taken on the first call only; later frames would read back the already pulsing alpha.
        if (!*rest) *rest = c->a;
        c->a = Lerp(**rest, minAlpha, Swing(t, period));
      },
      [=](GameObject& o) {
        if (Color* c = TintOf(o); c && *rest) c->a = **rest;
        rest->reset();
      });
}

void Animator::AddScalePulse(const std::string& flagName, float period, float amount) {
  auto rest = std::make_shared<std::optional<Vector3>>();
  AddClip(
      flagName,
      [=](GameObject& o, float t) {
        if (!*rest) *rest = o.transform().localScale();
        // With amount 0.1, k reaches 1.1 half-way, so a rest scale of 2 becomes 2.2. It multiplies
        // the rest scale, not the current one, so the growth does not build up.
        float k = 1 + amount * Swing(t, period);
        Vector3 s = **rest;
        o.transform().setLocalScale({s.x * k, s.y * k, s.z});
      },
      [=](GameObject& o) {
        // Empty when the flag turned false before any Update ran the clip; the scale is then left
        // alone.
        if (*rest) o.transform().setLocalScale(**rest);
        rest->reset();
      });
}

void Animator::Update() {
  double now = Engine::Current().time;
  // A clip may set a new flag here: inserting into a std::map keeps the iteration valid.
  for (auto& [name, flag] : flags_) {
    if (!flag.value) continue;
    auto it = clips_.find(name);
    if (it == clips_.end()) continue;
    float t = static_cast<float>(now - flag.since);
    auto entries = it->second; // a clip may add clips
    for (auto& e : entries)
      if (e.clip) e.clip(gameObject(), t);
  }
}

} // namespace platform
