// fruitmerge-inspect FILE: prints an event file, an installation id file or a statistics file
// (any MS-NRBF file, in fact) as JSON.
#include <cstdio>
#include <exception>
#include <string>

#include "tools/inspect/FileInspector.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]) == "--help") {
    std::fprintf(stderr, "usage: fruitmerge-inspect FILE\n");
    return 2;
  }
  try {
    auto json = inspect::FileInspector::InspectFile(argv[1]);
    std::string text = json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::printf("%s\n", text.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fruitmerge-inspect: %s: %s\n", argv[1], e.what());
    return 1;
  }
}
