#include "scenes/SceneCatalogue.h"

namespace scenes {

// The kit's demo scenes (start-up loader, demo menu, event console) register here.
void RegisterKitScenes() {}

} // namespace scenes
