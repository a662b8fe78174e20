/*
 * Lets a run read and change the game's tuning numbers by name. One table ties each name to a
 * member of GameValues and an inclusive range; setting, printing, listing and the JSON dump all go
 * through it. A text assignment is split at the equals sign, looked up, parsed as the member's own
 * type, checked against the range and only then stored. The setters work on whichever GameValues
 * the caller passes, and CurrentGameValues holds the one shared set. CheckGameValues compares the
 * two fruit limits with each other, apart from the setters.
 */
#include "scenes/GameValueTable.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <tuple>
#include <variant>

#include "game/Probabilte.h"
#include "scenes/GameSceneValues.h"

namespace scenes {

namespace v = game_values;

GameValues GameValues::Defaults() {
  // Designated initialisers must follow the order in which GameValues declares its members. A
  // member left out here would still compile and start at zero, so a new value needs a line here
  // as well as in the table below.
  return {.cameraOrthographicSize = v::kCameraOrthographicSize,
          .widestPlayAreaAspect = v::kWidestPlayAreaAspect,
          .startDelay = v::kStartDelay,
          .endDelay = v::kEndDelay,
          .startingHammers = v::kStartingHammers,
          .startingLadders = v::kStartingLadders,
          .maxFruitIndex = v::kMaxFruitIndex,
          .maxFruitCanCreate = v::kMaxFruitCanCreate,
          .delayToCreateFruit = v::kDelayToCreateFruit,
          .keyAimStep = v::kKeyAimStep,
          .maxDuration = v::kMaxDuration,
          .dangerBandHeight = v::kDangerBandHeight,
          .margeDuration = v::kMargeDuration,
          .updateDuration = v::kUpdateDuration,
          .mergeTouchGap = v::kMergeTouchGap,
          .fruitStartScale = v::kFruitStartScale,
          .fruitPopOvershoot = v::kFruitPopOvershoot,
          .growthRoomShare = v::kGrowthRoomShare,
          .growthRoomMost = v::kGrowthRoomMost,
          .growthCrowdedPace = v::kGrowthCrowdedPace,
          .fruitFriction = v::kFruitFriction,
          .fruitBounciness = v::kFruitBounciness,
          .fruitMass = v::kFruitMass,
          .fruitRollingResistance = v::kFruitRollingResistance,
          .fruitLinearDrag = v::kFruitLinearDrag,
          .fruitAngularDrag = v::kFruitAngularDrag,
          .wallFriction = v::kWallFriction,
          .floorFriction = v::kFloorFriction,
          .velocityIterations = v::kVelocityIterations,
          .positionIterations = v::kPositionIterations,
          .deepPositionIterations = v::kDeepPositionIterations,
          .deepOverlapShare = v::kDeepOverlapShare,
          .physicsSubSteps = v::kPhysicsSubSteps,
          .maxSlowCorrection = v::kMaxSlowCorrection,
          .musicVolume = v::kMusicVolume,
          .jingleVolume = v::kJingleVolume,
          .dropVolume = v::kDropVolume,
          .mergeVolume = v::kMergeVolume,
          .hammerVolume = v::kHammerVolume,
          .dangerTickVolume = v::kDangerTickVolume,
          .newBestVolume = v::kNewBestVolume};
}

// The set is filled with the defaults on the first call and lives until the program ends. Callers
// get a reference to it, so a change made through one call is seen by later ones.
GameValues& CurrentGameValues() {
  static GameValues values = GameValues::Defaults();
  return values;
}

namespace {

using Field = std::variant<float GameValues::*, int GameValues::*>;

// One row of the table. The alternative held by the member pointer also decides how the text is
// parsed and whether the value is listed as whole.
struct Entry {
  const char* name;
  Field field;
  // Both ends are allowed. They are doubles so that one type serves whole and fractional members.
  double min, max;
  const char* why = nullptr; // what goes wrong outside the range, where that is not plain
};

// The fruit kinds there are pictures for.
constexpr int kKinds = 11;
// The kinds the dropper's weighted draw has weights for.
constexpr int kDrawnKinds = static_cast<int>(std::tuple_size_v<decltype(game::Probabilte::values)>);

// Built once, on first use. The order of the rows is the order of the names, of the JSON and of
// the list in the unknown-name message. A member of GameValues without a row could neither be set
// by name nor appear in the JSON.
const std::vector<Entry>& Entries() {
  static const std::vector<Entry> entries = {
      {"cameraOrthographicSize", &GameValues::cameraOrthographicSize, 4, 16,
       "below 4 the largest fruit is wider than the bowl; above 16 the bowl holds so many fruits "
       "that a round hardly ends (at 16 the bot's round lasts 2000 s, at 24 it was still going "
       "after 4000 s)"},
      {"widestPlayAreaAspect", &GameValues::widestPlayAreaAspect, 0.3, 1},
      {"startDelay", &GameValues::startDelay, 0, 60},
      {"endDelay", &GameValues::endDelay, 0, 60},
      {"startingHammers", &GameValues::startingHammers, 0, 1000},
      {"startingLadders", &GameValues::startingLadders, 0, 1000},
      {"maxFruitIndex", &GameValues::maxFruitIndex, 1, kKinds},
      {"maxFruitCanCreate", &GameValues::maxFruitCanCreate, 1, kDrawnKinds,
       "the dropper's draw has weights for the kinds 1 to 5 only"},
      {"delayToCreateFruit", &GameValues::delayToCreateFruit, 0, 60},
      {"keyAimStep", &GameValues::keyAimStep, 0.01, 5},
      {"maxDuration", &GameValues::maxDuration, 0, 600},
      {"dangerBandHeight", &GameValues::dangerBandHeight, 0.01, 10},
      {"margeDuration", &GameValues::margeDuration, 0, 10},
      {"updateDuration", &GameValues::updateDuration, 0, 10},
      {"mergeTouchGap", &GameValues::mergeTouchGap, 0, 1},
      {"fruitStartScale", &GameValues::fruitStartScale, 0.01, 1},
      {"fruitPopOvershoot", &GameValues::fruitPopOvershoot, 0, 20},
      {"growthRoomShare", &GameValues::growthRoomShare, 0, 10},
      {"growthRoomMost", &GameValues::growthRoomMost, 0, 10},
      {"growthCrowdedPace", &GameValues::growthCrowdedPace, 0.01, 1},
      {"fruitFriction", &GameValues::fruitFriction, 0, 10},
      {"fruitBounciness", &GameValues::fruitBounciness, 0, 0.9,
       "at 1 a fruit keeps all its bounce: with no friction or drag the fruits jump out of the "
       "bowl and the round never ends"},
      {"fruitMass", &GameValues::fruitMass, 0.001, 1000},
      {"fruitRollingResistance", &GameValues::fruitRollingResistance, 0, 10},
      {"fruitLinearDrag", &GameValues::fruitLinearDrag, 0, 100},
      {"fruitAngularDrag", &GameValues::fruitAngularDrag, 0, 100},
      {"wallFriction", &GameValues::wallFriction, 0, 10},
      {"floorFriction", &GameValues::floorFriction, 0, 10},
      {"velocityIterations", &GameValues::velocityIterations, 1, 100},
      {"positionIterations", &GameValues::positionIterations, 1, 1000},
      {"deepPositionIterations", &GameValues::deepPositionIterations, 1, 1000},
      {"deepOverlapShare", &GameValues::deepOverlapShare, 0, 1},
      {"physicsSubSteps", &GameValues::physicsSubSteps, 1, 16},
      {"maxSlowCorrection", &GameValues::maxSlowCorrection, 0, 10},
      {"musicVolume", &GameValues::musicVolume, 0, 1},
      {"jingleVolume", &GameValues::jingleVolume, 0, 1},
      {"dropVolume", &GameValues::dropVolume, 0, 1},
      {"mergeVolume", &GameValues::mergeVolume, 0, 1},
      {"hammerVolume", &GameValues::hammerVolume, 0, 1},
      {"dangerTickVolume", &GameValues::dangerTickVolume, 0, 1},
      {"newBestVolume", &GameValues::newBestVolume, 0, 1},
  };
  return entries;
}

// Compares names exactly, including case, in a linear search. The returned reference stays valid
// because the table is static and never changes.
const Entry& Find(const std::string& name) {
  for (const Entry& e : Entries())
    if (name == e.name) return e;
  // Reached only when no row matched; the message lists the known names so that the user can
  // correct a typing mistake.
  std::string known;
  for (const Entry& e : Entries()) known += std::string(known.empty() ? "" : ", ") + e.name;
  throw std::invalid_argument("unknown game value '" + name + "'; the values are: " + known);
}

// The shortest form within those digits is used: 3.0f gives 3, while 0.35f gives 0.349999994.
std::string FloatText(float value) {
  // Nine significant digits read back to the same float.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value));
  return buf;
}

std::string RangeText(const Entry& e) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g to %g", e.min, e.max);
  return buf;
}

// Quotes the text as the user typed it, not the parsed number. For fruitBounciness=1 it starts
// "game value fruitBounciness must lie in 0 to 0.9, not 1", and the row's reason follows after a
// colon.
std::string OutOfRange(const Entry& e, const std::string& text) {
  std::string message =
      "game value " + std::string(e.name) + " must lie in " + RangeText(e) + ", not " + text;
  if (e.why) message += ": " + std::string(e.why);
  return message;
}

} // namespace

// Derived from the table on the first call and kept, so the list cannot drift from what the
// setters accept.
const std::vector<GameValueInfo>& GameValueNames() {
  static const std::vector<GameValueInfo> names = [] {
    std::vector<GameValueInfo> out;
    for (const Entry& e : Entries())
      out.push_back({e.name, std::holds_alternative<int GameValues::*>(e.field), e.min, e.max});
    return out;
  }();
  return names;
}

// The member is written last, after the checks, so a call that throws leaves the values as they
// were.
void SetGameValue(GameValues& values, const std::string& name, const std::string& text) {
  const Entry& e = Find(name);
  const char* first = text.data();
  const char* last = text.data() + text.size();
  const std::string what = "game value " + name;
  // get_if gives null when the row holds a float member, which selects the other branch. Otherwise
  // it points at the member pointer, hence the double dereference at the assignment.
  if (auto whole = std::get_if<int GameValues::*>(&e.field)) {
    int n = 0;
    auto [end, ec] = std::from_chars(first, last, n);
    // from_chars stops at the first character it cannot use, so the end must be compared too:
    // "2.5" would otherwise be taken as 2. A number too large for int sets ec and gets this same
    // message.
    if (text.empty() || ec != std::errc() || end != last)
      throw std::invalid_argument(what + " expects a whole number, not '" + text + "'");
    if (n < e.min || n > e.max) throw std::invalid_argument(OutOfRange(e, text));
    values.*(*whole) = n;
  } else {
    float x = 0;
    auto [end, ec] = std::from_chars(first, last, x);
    // from_chars also reads "inf" and "nan" as floats; the isfinite test refuses them, since a NaN
    // would pass both range comparisons below and JSON has no way to write either.
    if (text.empty() || ec != std::errc() || end != last || !std::isfinite(x))
      throw std::invalid_argument(what + " expects a number, not '" + text + "'");
    // The bounds as the float the value is held in: "0.01" reads as the float nearest 0.01,
    // which lies below the double 0.01.
    if (x < static_cast<float>(e.min) || x > static_cast<float>(e.max))
      throw std::invalid_argument(OutOfRange(e, text));
    values.*std::get<float GameValues::*>(e.field) = x;
  }
}

// Splits at the first equals sign without trimming spaces. "maxDuration=2" becomes the name
// maxDuration and the text 2; "=2" is refused here, while "maxDuration=" goes on with an empty
// text and is refused as no number.
void SetGameValue(GameValues& values, const std::string& assignment) {
  const auto eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0)
    throw std::invalid_argument("a game value is set as name=value, not '" + assignment + "'");
  SetGameValue(values, assignment.substr(0, eq), assignment.substr(eq + 1));
}

// Takes the finished set, so the two limits can be assigned in either order before it runs. Equal
// limits pass; with the defaults, lowering only maxFruitIndex to 3 fails, because
// maxFruitCanCreate is still 5.
void CheckGameValues(const GameValues& values) {
  if (values.maxFruitCanCreate > values.maxFruitIndex)
    throw std::invalid_argument(
        "game value maxFruitCanCreate (" + std::to_string(values.maxFruitCanCreate) +
        ") must not exceed maxFruitIndex (" + std::to_string(values.maxFruitIndex) + ")");
}

std::string GameValueText(const GameValues& values, const std::string& name) {
  const Entry& e = Find(name);
  if (auto whole = std::get_if<int GameValues::*>(&e.field))
    return std::to_string(values.*(*whole));
  return FloatText(values.*std::get<float GameValues::*>(e.field));
}

std::string GameValuesJson(const GameValues& values) {
  std::string out = "{";
  for (const Entry& e : Entries()) {
    // The opening brace alone makes the size 1, so the first pair gets no comma before it.
    if (out.size() > 1) out += ',';
    out += '"';
    // The names are plain identifiers from the table and need no escaping.
    out += e.name;
    out += "\":";
    out += GameValueText(values, e.name);
  }
  return out + "}";
}

} // namespace scenes
