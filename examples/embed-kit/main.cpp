// embed-kit: the smallest program that carries the Tulvex kit. It starts the runtime with the
// network module, puts the kit's event sender in its scene, sends one typed event and one custom
// event, runs frames until the endpoint has answered for them, and quits.
//
//   embed-kit [--assets DIR] [--data-dir DIR]
//
// The endpoint comes from DIR/Resources/TulvexEventSettingsPrototype.json (by default the one
// beside this file, which points at the local collector: `make collector`).
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "Tulvex/GameEvent/Sender/GameEventSender.h"
#include "Tulvex/GameEvent/Storage/GameEventStorage.h"
#include "platform/engine/Engine.h"
#include "platform/net/NetModule.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Resources.h"

int main(int argc, char** argv) {
  std::string assets = EMBED_KIT_ASSETS;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--assets")
      assets = argv[i + 1];
    else if (option == "--data-dir")
      platform::DataFolder::SetPath(argv[i + 1]);
    else {
      std::fprintf(stderr, "usage: embed-kit [--assets DIR] [--data-dir DIR]\n");
      return 2;
    }
  }
  // Where the kit reads its settings; events wait in the data folder until they are delivered.
  platform::Resources::SetRoot(assets);

  platform::Engine engine;
  platform::NetModule& net = engine.AddModule<platform::NetModule>();
  tulvex::GameEventSender& events =
      engine.CreateObject("Events").AddComponent<tulvex::GameEventSender>();

  // A typed event (its name and value are the kit's) and a custom one (both are the game's).
  // Typed events that report play statistics also need the kit's ApplicationGraph.
  events.SendEnterMenuEvent("main");
  events.SendEvent("embed_kit_hello", "from a program of its own");

  // Frames at 60 a second until nothing waits in the event file and no post is in flight: the
  // events go out in one batch a moment after the last one. Ten seconds at most.
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::seconds(10);
  const tulvex::GameEventStorage storage;
  bool delivered = false;
  int frames = 0;
  while (clock::now() < deadline) {
    engine.Frame(1.0f / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
    if (++frames > 30 && net.activeCount() == 0 && storage.GetSavedEvents().empty()) {
      delivered = true;
      break;
    }
  }
  engine.RaiseQuit();
  std::printf(delivered ? "embed-kit: events delivered\n"
                        : "embed-kit: events not delivered; they wait in the data folder\n");
  return delivered ? 0 : 1;
}
