#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "Tulvex/Core/CoroutineLauncher.h"
#include "Tulvex/GameEvent/FrameRate/ApplicationGraph.h"
#include "Tulvex/GameEvent/FrameRate/FpsManagerBehavior.h"
#include "Tulvex/GameEvent/Record/Event.h"
#include "Tulvex/GameEvent/Sender/GameEventSender.h"
#include "Tulvex/GameEvent/Statistics/ProtoDataStorageFile.h"
#include "Tulvex/GameEvent/Statistics/ProtoTimeManagerBehavior.h"
#include "Tulvex/GameEvent/Storage/GameEventStorage.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Time.h"
#include "platform/net/Reachability.h"
#include "platform/sdk/FB.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/FileWriter.h"
#include "platform/storage/StatsMap.h"
#include "platform/storage/nrbf/Documents.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace kittest {

// Points the persistent data folder at a fresh temporary folder, and back, around everything
// declared after it (the engine's teardown still writes files).
class DataFolderScope {
public:
  DataFolderScope() { platform::DataFolder::SetPath(dir_.path()); }
  ~DataFolderScope() { platform::DataFolder::SetPath({}); }
  const testsupport::TempDir& dir() const { return dir_; }

private:
  testsupport::TempDir dir_;
};

// The device offline, so that every event lands in the event file, where a test can read it.
class OfflineScope {
public:
  OfflineScope() {
    platform::Reachability::SetOverride(platform::NetworkReachability::NotReachable);
  }
  ~OfflineScope() { platform::Reachability::SetOverride(std::nullopt); }
};

// A scene object that runs tasks for kit objects under test.
struct Launcher : platform::Component, tulvex::CoroutineLauncher {
  platform::TaskHandle StartCoroutineTask(platform::Task task) override {
    ++started;
    return StartCoroutine(std::move(task));
  }
  void StopCoroutineTask(platform::TaskHandle handle) override {
    ++stopped;
    StopCoroutine(handle);
  }
  int started = 0;
  int stopped = 0;
};

// A scene component as a weak pointer to one of its interfaces, as the graph hands it on.
template <class I, class T> std::weak_ptr<I> WeakTo(T& component) {
  return std::weak_ptr<I>(platform::RefTo(component).weak());
}

inline void WriteStatsFile(const platform::StatsMap& stats) {
  platform::AtomicFile::Write(tulvex::ProtoDataStorageFile::STORAGE_FILE_PATH(),
                              platform::nrbf::Documents::WriteStats(stats));
}

// What the file holds once the writes handed to the file writer have landed.
inline std::optional<platform::StatsMap> ReadStatsFile() {
  platform::FileWriter::Shared().Drain();
  const std::string path = tulvex::ProtoDataStorageFile::STORAGE_FILE_PATH();
  if (!platform::AtomicFile::Exists(path)) return std::nullopt;
  return platform::nrbf::Documents::ReadStats(platform::AtomicFile::Read(path));
}

struct SentEvent {
  std::string type;
  std::string value; // the value text exactly as the backend decodes it
};

// The events in the event file, as the batch body carries them, without the sender's own
// start-up events.
inline std::vector<SentEvent> StoredEvents() {
  const auto events = tulvex::GameEventStorage().GetSavedEvents();
  const auto batch = nlohmann::json::parse(tulvex::Event::ToJson(events));
  std::vector<SentEvent> out;
  for (const auto& e : batch.at("events")) {
    std::string type = e.at("event_type").get<std::string>();
    if (type == "app_ids" || type == "advertising_id") continue;
    out.push_back({type, e.at("value").get<std::string>()});
  }
  return out;
}

inline int CountStored(const std::string& type) {
  int n = 0;
  for (const auto& e : StoredEvents()) n += e.type == type;
  return n;
}

// The kit's scene: the event sender, the time tracker, the frame-rate monitor and the graph
// wired to them, offline, in a temporary data folder.
class KitScene {
public:
  KitScene() { platform::FB::Reset(); }
  ~KitScene() {
    engine.reset();
    platform::FB::Reset();
  }

  // The four objects; a reference left unwired stays unset on the graph.
  void Build(bool wireSender = true, bool wireTime = true, bool wireFps = true) {
    sender = &Make<tulvex::GameEventSender>("GameEventSender");
    time = &Make<tulvex::ProtoTimeManagerBehavior>("ProtoTimeManager");
    fps = &Make<tulvex::FpsManagerBehavior>("FpsManager");
    graph = &Make<tulvex::ApplicationGraph>("ApplicationGraph");
    if (wireSender) graph->_gameEventSender = platform::RefTo(*sender);
    if (wireTime) graph->_protoTimeManager = platform::RefTo(*time);
    if (wireFps) graph->_fpsManager = platform::RefTo(*fps);
  }

  void Frames(int n, float dt = 1.0f / 60) {
    for (int i = 0; i < n; ++i) engine->Frame(dt);
  }
  // Frames of `dt` until `seconds` of scaled time have passed.
  void Seconds(float seconds, float dt = 1.0f / 60) {
    Frames(static_cast<int>(seconds / dt + 0.5f), dt);
  }

  tulvex::ProtoDataManager& stats() { return *graph->GetProtoDataManager(); }

  DataFolderScope folder;
  OfflineScope offline;
  testsupport::LogCapture log;
  std::optional<platform::Engine> engine{std::in_place};
  tulvex::GameEventSender* sender = nullptr;
  tulvex::ProtoTimeManagerBehavior* time = nullptr;
  tulvex::FpsManagerBehavior* fps = nullptr;
  tulvex::ApplicationGraph* graph = nullptr;

private:
  template <class T> T& Make(const char* name) {
    return engine->CreateObject(name).AddComponent<T>();
  }
};

} // namespace kittest
