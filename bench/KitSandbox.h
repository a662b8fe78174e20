#pragma once

// What the kit's benchmarks run in: a temporary data folder and assets folder with a settings
// asset whose endpoint nobody answers, the log kept off the terminal; and the bytes written.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/device/AdvertisingId.h"
#include "platform/engine/Log.h"
#include "platform/net/Reachability.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Resources.h"

namespace benchkit {

struct Sandbox {
  Sandbox() {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "fruitmerge-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    std::filesystem::create_directories(dir / "Resources");
    std::ofstream(dir / "Resources" / "TulvexEventSettingsPrototype.json")
        << R"({"AppsFlyerConfig":{"AppsFlyerDevKey":"bench"},)"
        << R"("EndPointUrlForProduction":"http://127.0.0.1:9/ev","AndroidXAppKey":"k"})";
    platform::DataFolder::SetPath(dir / "data");
    platform::Resources::SetRoot(dir);
    platform::Log::SetEchoToStderr(false);
    platform::AdvertisingId::SetNeverAnswer(true);
  }
  ~Sandbox() {
    platform::DataFolder::SetPath({});
    platform::Resources::SetRoot({});
    platform::Reachability::SetOverride(std::nullopt);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
};

// Bytes this process has handed to write() so far.
inline int64_t WrittenBytes() {
  std::ifstream io("/proc/self/io");
  std::string key;
  int64_t value = 0;
  while (io >> key >> value)
    if (key == "wchar:") return value;
  throw std::runtime_error("no wchar in /proc/self/io");
}

} // namespace benchkit
