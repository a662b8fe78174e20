#pragma once

namespace tulvex {

// Where the reporting settings asset lives and what it is called. At run time only the name
// matters: the asset is loaded from the packaged resources by it.
class TulvexEventConfigConst {
public:
  static constexpr const char* TulvexEventSettingsAssetName = "TulvexEventSettingsPrototype";
  static constexpr const char* TulvexEventSettingsAssetExtension = ".asset";
  static constexpr const char* TulvexEventSettingsAssetFullName =
      "TulvexEventSettingsPrototype.asset";
  static constexpr const char* TulvexEventSettingsPath = "Assets/TulvexGameSettings/Resources";
};

} // namespace tulvex
