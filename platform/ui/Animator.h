#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/Component.h"

namespace platform {

// Boolean flags that drive clips written in code. While a flag is true, each of its clips is
// called every frame with the scaled seconds since the flag turned true; when it turns false, the
// clips' resets run at once.
class Animator : public Component {
public:
  using Clip = std::function<void(GameObject&, float)>;
  using Reset = std::function<void(GameObject&)>;

  void SetBool(const std::string& name, bool value);
  bool GetBool(const std::string& name) const; // false for a flag never set

  void AddClip(const std::string& flagName, Clip clip, Reset onFalse = {});
  // Ready-made clips: the alpha of the object's Graphic or SpriteRenderer swinging between its
  // own value and `minAlpha`, and the object's scale swinging up by `amount` (0.1 = 10 %), both
  // once per `period` seconds and put back when the flag turns false.
  void AddAlphaPulse(const std::string& flagName, float period, float minAlpha);
  void AddScalePulse(const std::string& flagName, float period, float amount);

  void Update() override;

private:
  struct Flag {
    bool value = false;
    double since = 0;
  };
  struct Entry {
    Clip clip;
    Reset onFalse;
  };
  std::map<std::string, Flag> flags_;
  std::map<std::string, std::vector<Entry>> clips_;
};

} // namespace platform
