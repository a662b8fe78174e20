#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "Tulvex/GameEvent/Sender/AppsFlyerVariables.h"

namespace tulvex {

// Everything that differs between deployments of the event kit: endpoints, keys and the
// attribution settings. It is a JSON asset among the packaged resources; the keys in it are
// secrets and are never written to the log, not even in an error message.
class GameEventSettings {
public:
  // None when the asset has no "AppsFlyerConfig".
  std::optional<AppsFlyerVariables> AppsFlyerConfig;
  std::string EndPointUrlForDevelopment; // read by nothing in this build
  std::string EndPointUrlForProduction;
  std::string PrototypeKey;
  // A PEM file of the certificates to trust for the endpoint (a test endpoint, say), relative to
  // the assets folder unless absolute; empty for the system's store.
  std::string CaFile;
  // Seconds a post may take before it is given up and its events kept for a later batch.
  double TimeoutSeconds = 30;
  // Seconds the quit (and a pause) may wait for the answer of a post in flight, and the quit for
  // what waits to be sent: from 0 to 1.
  double QuitWaitSeconds = 1;

  // The URL every batch is posted to.
  const std::string& EventEndPoint() const { return EndPointUrlForProduction; }
  // The "X-App-Key" header of every batch.
  const std::string& XAppKey() const { return AndroidXAppKey; }

  static constexpr size_t kLargestAsset = 1 << 20;
  static constexpr size_t kDeepestNesting = 16;
  static constexpr double kShortestTimeout = 1;
  static constexpr double kLongestTimeout = 300;
  static constexpr double kLongestQuitWait = 1;

  // Reads the settings from the JSON text of an asset. Throws std::runtime_error on text that is
  // not JSON, larger than 1 MB or nested deeper than 16 levels, on a field of the wrong type and
  // on an app key with a control character. A time-out that is no number from 1 to 300 s gives
  // a warning and the default, and so does a quit wait that is no number from 0 to 1 s.
  static GameEventSettings FromJson(const std::string& text);
  // Loads the packaged resource of that name. Throws std::runtime_error when there is none.
  static GameEventSettings Load(const std::string& assetName);

  // Settings a host gave when it started the kit (tulvex::Start), which the sender then takes
  // instead of the asset "TulvexEventSettingsPrototype"; none goes back to the asset.
  static void Provide(std::optional<GameEventSettings> settings);
  // What the sender sets itself up with: the provided settings, else the asset.
  static GameEventSettings LoadForSender();
  // Throws std::runtime_error on a control character, as FromJson does.
  void SetXAppKey(std::string key);

private:
  std::string AndroidXAppKey;
  std::string iOSXAppKey; // read by nothing in this build
};

} // namespace tulvex
