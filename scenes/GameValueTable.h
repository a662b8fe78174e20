#pragma once

#include <string>
#include <vector>

// The game scene's designer values at run time: the defaults of scenes/GameSceneValues.h, which a
// run may change by name (`--set maxDuration=2`) before the scene is built.
namespace scenes {

struct GameValues {
  float cameraOrthographicSize;
  float widestPlayAreaAspect;
  float startDelay;
  float endDelay;
  int startingHammers;
  int startingLadders;
  int maxFruitIndex;
  int maxFruitCanCreate;
  float delayToCreateFruit;
  float keyAimStep;
  float maxDuration;
  float dangerBandHeight;
  float margeDuration;
  float updateDuration;
  float mergeTouchGap;
  float fruitStartScale;
  float fruitPopOvershoot;
  float growthRoomShare;
  float growthRoomMost;
  float growthCrowdedPace;
  float fruitFriction;
  float fruitBounciness;
  float fruitMass;
  float fruitRollingResistance;
  float fruitLinearDrag;
  float fruitAngularDrag;
  float wallFriction;
  float floorFriction;
  int velocityIterations;
  int positionIterations;
  int deepPositionIterations;
  float deepOverlapShare;
  int physicsSubSteps;
  float maxSlowCorrection;
  float musicVolume;
  float jingleVolume;
  float dropVolume;
  float mergeVolume;
  float hammerVolume;
  float dangerTickVolume;
  float newBestVolume;

  static GameValues Defaults();
  bool operator==(const GameValues&) const = default;
};

// The values the game scene is built with.
GameValues& CurrentGameValues();

// One settable value: its name (the header's constant without the k, lower camel case), its
// range, and whether it is whole.
struct GameValueInfo {
  std::string name;
  bool whole;
  double min, max;
};
const std::vector<GameValueInfo>& GameValueNames();

// Sets `name` to the number in `text` in `values`. Throws std::invalid_argument, with a message
// for the user, on an unknown name, a text that is no number of the value's type, a value outside
// its range, or one that contradicts another value.
void SetGameValue(GameValues& values, const std::string& name, const std::string& text);
// Applies "name=value".
void SetGameValue(GameValues& values, const std::string& assignment);
// Checks the values that depend on each other; throws std::invalid_argument.
void CheckGameValues(const GameValues& values);

// Every value as one JSON object ({"maxDuration":3,...}), numbers written so that they read back
// to the same float.
std::string GameValuesJson(const GameValues& values);
// The value of `name` written the same way; throws std::invalid_argument on an unknown name.
std::string GameValueText(const GameValues& values, const std::string& name);

} // namespace scenes
