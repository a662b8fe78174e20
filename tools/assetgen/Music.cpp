#include "Music.h"

#include "Rng.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

namespace {

constexpr double kTau = 6.283185307179586;

double hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Renders wave(t) * env(t) for length seconds from start seconds into the clip.
template <class Wave, class Env>
void note(AudioClip& clip, double start, double length, bool wrap, Wave wave, Env env) {
  const auto first = static_cast<std::size_t>(std::lround(start * clip.rate()));
  const auto count = static_cast<std::size_t>(std::lround(length * clip.rate()));
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / clip.rate();
    clip.add(first + i, static_cast<float>(wave(t) * env(t)), wrap);
  }
}

// Quick attack, exponential decay, and a short fade so the note ends exactly at zero.
auto pluck(double attack, double decay, double length) {
  return [=](double t) {
    const double a = t < attack ? t / attack : std::exp(-(t - attack) / decay);
    const double tail = std::min(1.0, (length - t) / 0.03);
    return a * std::max(tail, 0.0);
  };
}

// Slow swell, hold, then a cosine release to zero.
auto swell(double attack, double hold, double release) {
  return [=](double t) {
    if (t < attack) return 0.5 - 0.5 * std::cos(kTau * 0.5 * t / attack);
    if (t < attack + hold) return 1.0;
    const double r = std::min((t - attack - hold) / release, 1.0);
    return 0.5 + 0.5 * std::cos(kTau * 0.5 * r);
  };
}

// Bell-like tone: a sine with a soft octave and twelfth.
auto bell(double f) {
  return [=](double t) {
    return std::sin(kTau * f * t) + 0.22 * std::sin(kTau * 2 * f * t) * std::exp(-t / 0.2) +
           0.06 * std::sin(kTau * 3 * f * t) * std::exp(-t / 0.1);
  };
}

// Warm, slightly detuned near-triangle for the pad.
auto padTone(double f) {
  return [=](double t) {
    auto tri = [t](double g) {
      return std::sin(kTau * g * t) + std::sin(kTau * 3 * g * t) / 9.0 -
             std::sin(kTau * 5 * g * t) / 25.0;
    };
    return 0.5 * (tri(f * 1.0015) + tri(f * 0.9985));
  };
}

} // namespace

AudioClip Music::background() {
  const int rate = 22050;
  const double beat = 60.0 / 96.0;
  const double bar = 4 * beat;

  struct Chord {
    int bass;
    int pad[3];
  };
  const Chord C{48, {60, 64, 67}}, Am{45, {57, 60, 64}}, F{41, {57, 60, 65}}, G{43, {55, 59, 62}},
      Em{40, {55, 59, 64}}, Dm{38, {57, 62, 65}};

  // Four parts, so the loop does not tire: the theme, a second tune over a new progression, the
  // theme again with a counter-line and a busier shaker, and a quiet bridge back to the start.
  enum class Part { Theme, Second, Reprise, Bridge };
  struct Bar {
    Part part;
    Chord chord;
    int melody[8]; // eighth notes, -1 = rest
  };
  const Bar bars[] = {
      {Part::Theme, C, {76, -1, 79, -1, 84, 81, 79, -1}},
      {Part::Theme, Am, {76, -1, 72, -1, 76, 79, 81, -1}},
      {Part::Theme, F, {81, -1, 77, -1, 72, 74, 77, -1}},
      {Part::Theme, G, {79, -1, 74, -1, 71, 74, 79, -1}},
      {Part::Theme, C, {76, -1, 79, -1, 84, 86, 84, -1}},
      {Part::Theme, Em, {83, -1, 79, -1, 76, -1, 79, 83}},
      {Part::Theme, F, {81, -1, 77, 81, 84, -1, 81, 77}},
      {Part::Theme, G, {79, -1, 74, -1, 77, 76, 74, 71}},

      {Part::Second, Am, {72, -1, 76, -1, 81, -1, 79, 76}},
      {Part::Second, F, {77, -1, 76, -1, 72, -1, 69, 72}},
      {Part::Second, C, {76, -1, 79, -1, 84, -1, 83, 79}},
      {Part::Second, G, {79, -1, 77, 76, 74, -1, -1, -1}},
      {Part::Second, Am, {72, -1, 76, 81, -1, 79, 76, -1}},
      {Part::Second, F, {77, -1, 81, -1, 84, -1, 81, 77}},
      {Part::Second, Em, {79, -1, 76, -1, 71, -1, 74, 76}},
      {Part::Second, G, {74, -1, 71, -1, 74, -1, 79, -1}},

      {Part::Reprise, C, {76, -1, 79, -1, 84, 81, 79, 76}},
      {Part::Reprise, Am, {76, -1, 72, 76, 79, -1, 81, 79}},
      {Part::Reprise, F, {81, -1, 77, -1, 72, 74, 77, 81}},
      {Part::Reprise, G, {79, -1, 74, -1, 71, 74, 79, -1}},
      {Part::Reprise, C, {76, 79, 84, -1, 86, -1, 84, -1}},
      {Part::Reprise, Em, {83, -1, 79, -1, 76, 79, 83, -1}},
      {Part::Reprise, F, {81, -1, 77, 81, 84, -1, 81, 77}},
      {Part::Reprise, G, {79, -1, 74, -1, 77, 76, 74, 71}},

      {Part::Bridge, F, {81, -1, -1, -1, 77, -1, -1, -1}},
      {Part::Bridge, Em, {79, -1, -1, -1, 76, -1, -1, -1}},
      {Part::Bridge, Dm, {77, -1, -1, -1, 74, -1, 77, -1}},
      {Part::Bridge, G, {79, -1, -1, -1, 83, -1, 86, -1}},
  };
  const int count = static_cast<int>(sizeof bars / sizeof bars[0]);
  AudioClip clip(rate, static_cast<std::size_t>(std::lround(count * bar * rate)));

  for (int b = 0; b < count; ++b) {
    const double t0 = b * bar;
    const Bar& here = bars[b];
    const Chord& c = here.chord;
    const double padLevel = here.part == Part::Bridge ? 0.5 : 0.4;
    for (int m : c.pad)
      note(clip, t0, bar + 0.7, true, padTone(hz(m)),
           [env = swell(0.45, bar - 0.45, 0.7), padLevel](double t) { return padLevel * env(t); });

    // Bass: root and fifth on beats 1 and 3; walking quarters in the second tune; one long
    // root in the bridge.
    auto bassNote = [&](double start, int midi, double len, double level) {
      const double f = hz(midi);
      note(
          clip, start, len, true,
          [f](double t) { return std::sin(kTau * f * t) + 0.25 * std::sin(kTau * 2 * f * t); },
          [len, level](double t) { return level * pluck(0.012, 0.55, len)(t); });
    };
    if (here.part == Part::Second) {
      const int walk[4] = {c.bass, c.bass, c.bass + 7, c.bass + 12};
      for (int k = 0; k < 4; ++k) bassNote(t0 + k * beat, walk[k], beat, 1.5);
    } else if (here.part == Part::Bridge) {
      bassNote(t0, c.bass, bar, 1.6);
    } else {
      for (int k = 0; k < 2; ++k)
        bassNote(t0 + k * 2 * beat, k == 0 ? c.bass : c.bass + 7, 2 * beat, 1.8);
    }

    const double bellLevel = here.part == Part::Bridge ? 1.2 : 1.6;
    for (int s = 0; s < 8; ++s) {
      if (here.melody[s] < 0) continue;
      const double len = here.part == Part::Bridge ? 1.8 : 1.1;
      note(clip, t0 + s * beat / 2, len, true, bell(hz(here.melody[s])),
           [len, bellLevel](double t) { return bellLevel * pluck(0.006, 0.32, len)(t); });
    }

    // The reprise's counter-line: the chord an octave up, plucked softly on the eighths.
    if (here.part == Part::Reprise)
      for (int s = 0; s < 8; ++s) {
        const int m = c.pad[(s % 4 == 3) ? 1 : s % 3] + 12;
        const double len = 0.5;
        note(clip, t0 + s * beat / 2, len, true, padTone(hz(m)),
             [len](double t) { return 0.35 * pluck(0.004, 0.12, len)(t); });
      }
  }

  // A soft shaker: high-passed noise with a short envelope, on the off-beats, on every eighth in
  // the second tune and the reprise, silent in the bridge.
  Rng rng(424242);
  for (int i = 0; i < count * 8; ++i) {
    const Part part = bars[i / 8].part;
    if (part == Part::Bridge) continue;
    const bool offBeat = i % 2 == 1;
    if (!offBeat && part == Part::Theme) continue;
    const double len = 0.09;
    const float accent = (i % 4 == 3) ? 1.0f : offBeat ? 0.7f : 0.45f;
    float prev = 0;
    const auto first = static_cast<std::size_t>(std::lround(i * beat / 2 * rate));
    const auto samples = static_cast<std::size_t>(len * rate);
    for (std::size_t k = 0; k < samples; ++k) {
      const double t = static_cast<double>(k) / rate;
      const float n = rng.range(-1, 1);
      const float hp = n - prev;
      prev = n;
      const double env = std::exp(-t / 0.022) * std::min(1.0, (len - t) / 0.01);
      clip.add(first + k, static_cast<float>(0.07 * accent * hp * env), true);
    }
  }

  clip.normalize(0.6f);
  clip.startAtZeroCrossing(400);
  return clip;
}

AudioClip Music::maxUpgrade() {
  const int rate = 44100;
  const double total = 1.25;
  AudioClip clip(rate, static_cast<std::size_t>(std::lround(total * rate)));
  // C5 E5 G5 C6 rising, then a ringing C6-E6-G6 chord.
  const int run[] = {72, 76, 79, 84};
  for (int i = 0; i < 4; ++i) {
    const double start = i * 0.085, len = total - start;
    note(clip, start, len, false, bell(hz(run[i])),
         [len](double t) { return 0.5 * pluck(0.004, 0.16, len)(t); });
  }
  for (int m : {84, 88, 91}) {
    const double start = 0.34, len = total - start;
    note(
        clip, start, len, false,
        [f = hz(m)](double t) { return bell(f)(t) * (1 + 0.15 * std::sin(kTau * 7 * t)); },
        [len](double t) { return 0.4 * pluck(0.006, 0.32, len)(t); });
  }
  // A thin sparkle sweeping upwards under the arpeggio.
  note(
      clip, 0.0, 0.42, false, [](double t) { return std::sin(kTau * (900 * t + 2200 * t * t)); },
      [](double t) { return 0.08 * std::sin(kTau * 0.5 * t / 0.42); });
  clip.normalize(0.8f);
  clip.fadeOut(static_cast<std::size_t>(0.12 * rate));
  return clip;
}

} // namespace assetgen
