// embed-kit: the smallest program that carries the Tulvex kit, started through its front door.
// It sends one typed event and one generic event with properties, flushes them to the endpoint
// and stops.
//
//   embed-kit [--assets DIR] [--data-dir DIR] [--endpoint URL] [--app-id ID]
//
// The endpoint comes from DIR/Resources/TulvexEventSettingsPrototype.json (by default the one
// beside this file, which points at the local collector: `make collector`) unless --endpoint
// names one.
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "Tulvex/Tulvex.h"

int main(int argc, char** argv) {
  tulvex::Options options;
  options.appId = "com.tulvex.embedkit";
  options.appVersion = "1.0.0";
  options.assetsFolder = EMBED_KIT_ASSETS;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--assets")
      options.assetsFolder = argv[i + 1];
    else if (option == "--data-dir")
      options.dataFolder = argv[i + 1];
    else if (option == "--endpoint")
      options.endpoint = argv[i + 1];
    else if (option == "--app-id")
      options.appId = argv[i + 1];
    else {
      std::fprintf(stderr, "usage: embed-kit [--assets DIR] [--data-dir DIR] [--endpoint URL] "
                           "[--app-id ID]\n");
      return 2;
    }
  }
  try {
    tulvex::Kit kit = tulvex::Start(options);
    // A typed event (its name and value are the kit's) and a generic one (both are the game's).
    kit.SendEnterMenuEvent("main");
    kit.SendEvent("embed_kit_hello", {{"from", "a program of its own"}, {"attempt", 1}});
    const bool delivered = kit.Flush(std::chrono::seconds(10));
    std::printf("embed-kit: installation %s\n", kit.installationId().c_str());
    kit.Shutdown();
    std::printf(delivered ? "embed-kit: events delivered\n"
                          : "embed-kit: events not delivered; they wait in the data folder\n");
    return delivered ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "embed-kit: %s\n", e.what());
    return 1;
  }
}
