#include "Effects.h"

#include "Rng.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

namespace {

constexpr int kRate = 22050;
constexpr double kTau = 6.283185307179586;

double hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

AudioClip silence(double seconds) {
  return AudioClip(kRate, static_cast<std::size_t>(std::lround(seconds * kRate)));
}

// Calls f(t, i) for each frame of the clip from `start` seconds for `length` seconds and adds
// what it returns.
template <class F> void render(AudioClip& clip, double start, double length, F f) {
  const auto first = static_cast<std::size_t>(std::lround(start * kRate));
  const auto count = static_cast<std::size_t>(std::lround(length * kRate));
  for (std::size_t i = 0; i < count; ++i)
    clip.add(first + i, static_cast<float>(f(static_cast<double>(i) / kRate)), false);
}

// A sine whose frequency glides exponentially from f0 to f1 over `glide` seconds, then holds:
// the phase is the integral of the frequency, so the glide has no jumps.
struct Glide {
  double f0, f1, glide;
  double phase(double t) const {
    const double k = std::log(f1 / f0) / glide;
    if (t < glide) return kTau * f0 * (std::exp(k * t) - 1) / k;
    return kTau * (f0 * (std::exp(k * glide) - 1) / k + f1 * (t - glide));
  }
};

// One-pole low-pass over white noise, for breaths and crunches.
class Noise {
public:
  Noise(unsigned seed, double cutoff) : _rng(seed), _a(1 - std::exp(-kTau * cutoff / kRate)) {}
  double next() {
    _y += _a * (_rng.range(-1, 1) - _y);
    return _y;
  }

private:
  Rng _rng;
  double _a;
  double _y = 0;
};

double attackDecay(double t, double attack, double decay) {
  return t < attack ? t / attack : std::exp(-(t - attack) / decay);
}

} // namespace

AudioClip Effects::drop() {
  AudioClip clip = silence(0.2);
  const Glide body{260, 120, 0.09};
  render(clip, 0, 0.2,
         [&](double t) { return std::sin(body.phase(t)) * attackDecay(t, 0.004, 0.045); });
  Noise air(7, 1800);
  render(clip, 0, 0.2, [&](double t) { return 0.35 * air.next() * attackDecay(t, 0.01, 0.03); });
  clip.normalize(0.7f);
  clip.fadeOut(static_cast<std::size_t>(0.03 * kRate));
  return clip;
}

AudioClip Effects::merge() {
  AudioClip clip = silence(0.25);
  // A quick upward blip into C5, with a soft octave: a bubble bursting.
  const double note = hz(72);
  const Glide blip{note * 0.6, note, 0.025};
  render(clip, 0, 0.25, [&](double t) {
    const double env = attackDecay(t, 0.003, 0.07);
    return (std::sin(blip.phase(t)) + 0.3 * std::sin(2 * blip.phase(t)) * std::exp(-t / 0.03)) *
           env;
  });
  clip.normalize(0.8f);
  clip.fadeOut(static_cast<std::size_t>(0.04 * kRate));
  return clip;
}

AudioClip Effects::hammer() {
  AudioClip clip = silence(0.5);
  const Glide thud{140, 45, 0.12};
  render(clip, 0, 0.5,
         [&](double t) { return std::sin(thud.phase(t)) * attackDecay(t, 0.002, 0.12); });
  Noise crunch(11, 3000);
  render(clip, 0, 0.5, [&](double t) { return 0.8 * crunch.next() * attackDecay(t, 0.001, 0.06); });
  // Splinters: a few short bright clicks in the first tenth of a second.
  Rng rng(23);
  for (int k = 0; k < 7; ++k) {
    const double at = 0.01 + 0.09 * rng.range(0, 1);
    const double f = 1500 + 2500 * rng.range(0, 1);
    render(clip, at, 0.03,
           [&](double t) { return 0.25 * std::sin(kTau * f * t) * attackDecay(t, 0.0005, 0.006); });
  }
  clip.normalize(0.9f);
  clip.fadeOut(static_cast<std::size_t>(0.08 * kRate));
  return clip;
}

AudioClip Effects::dangerTick() {
  AudioClip clip = silence(0.09);
  render(clip, 0, 0.09, [](double t) {
    const double env = attackDecay(t, 0.0008, 0.025);
    return (std::sin(kTau * 1250 * t) + 0.5 * std::sin(kTau * 2830 * t)) * env;
  });
  clip.normalize(0.8f);
  clip.fadeOut(static_cast<std::size_t>(0.015 * kRate));
  return clip;
}

AudioClip Effects::newBest() {
  const double total = 2.0;
  AudioClip clip = silence(total);
  // Brass-like: odd and even harmonics falling off, a soft swell in, a little vibrato later.
  auto brass = [](double f, double t) {
    const double vib = 1 + 0.004 * std::sin(kTau * 5.5 * t) * std::min(1.0, t / 0.4);
    double v = 0;
    for (int h = 1; h <= 6; ++h) v += std::sin(kTau * f * h * vib * t) / (h * h * 0.6 + 0.4);
    return v;
  };
  auto hold = [](double t, double len) {
    const double in = std::min(1.0, t / 0.03);
    const double out = std::clamp((len - t) / 0.25, 0.0, 1.0);
    return in * out * (0.75 + 0.25 * std::exp(-t / 0.15));
  };
  const int run[] = {67, 72, 76};
  for (int i = 0; i < 3; ++i) {
    const double start = i * 0.14, len = 0.16;
    render(clip, start, len, [&, f = hz(run[i])](double t) { return brass(f, t) * hold(t, len); });
  }
  for (int m : {72, 76, 79, 84}) {
    const double start = 0.42, len = total - start - 0.02;
    render(clip, start, len, [&, f = hz(m)](double t) { return 0.6 * brass(f, t) * hold(t, len); });
  }
  // A timpani-like roll under the chord.
  const Glide drum{90, 70, 0.2};
  render(clip, 0.42, 0.8,
         [&](double t) { return 1.2 * std::sin(drum.phase(t)) * attackDecay(t, 0.003, 0.25); });
  clip.normalize(0.85f);
  clip.fadeOut(static_cast<std::size_t>(0.1 * kRate));
  return clip;
}

} // namespace assetgen
