#pragma once

// The kit's front door: one start call with its options, and a handle with the calls a game
// makes. Everything under Tulvex/GameEvent/ is the layer beneath it.
//
//   tulvex::Options options;
//   options.appId = "com.example.mygame";
//   options.appVersion = "0.3.1";
//   options.endpoint = "https://events.example.com/ev";
//   options.appKey = "...";
//   tulvex::Kit kit = tulvex::Start(options);
//   kit.SendEvent("tutorial_done", {{"step", 4}, {"skipped", false}});
//   kit.Flush(std::chrono::seconds(2));
//   kit.Shutdown();

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Tulvex/TulvexVersion.h"

namespace tulvex {

class ApplicationGraph;
class GameEventSender;
class KitRunner;

// Where the kit's frames come from.
enum class Loop {
  // The running platform::Engine's when there is one, else OwnThread.
  Auto,
  // The kit's objects join the scene of the running platform::Engine, whose frames drive them.
  // Calls are made on that engine's thread.
  CurrentEngine,
  // An engine of the kit's own, driven by the host calling Kit::Tick() once a frame, on the
  // thread that started the kit.
  HostCalls,
  // An engine of the kit's own on a thread of its own, 60 frames a second. Calls may come from
  // any thread; they reach the kit at its next frame.
  OwnThread,
};

struct Options {
  // Required. The package name the app reports itself under (User-Agent, "bundle"); it names
  // the data folder by default. Letters, digits, '.', '_' and '-'.
  std::string appId;
  // Required. The version text of the app ("X-App-Version", User-Agent).
  std::string appVersion;
  // Where the installation id, the waiting events and the statistics are kept; by default the
  // platform's data folder for appId ($XDG_DATA_HOME/<appId>, else ~/.local/share/<appId>).
  std::filesystem::path dataFolder;
  // The folder whose Resources/ holds the settings asset; by default the runtime's.
  std::filesystem::path assetsFolder;
  // The settings asset (Resources/<name>.json) with the endpoint, the keys and the attribution
  // settings. Not read when endpoint and appKey are both given.
  std::string settingsAsset = "TulvexEventSettingsPrototype";
  // These replace the asset's values when given.
  std::string endpoint; // https, or http to this machine
  std::string appKey;   // the "X-App-Key" header
  std::string caFile;   // a PEM file of the certificates to trust for the endpoint
  // Start with the network taken as unreachable: events wait in the data folder.
  bool offline = false;
  Loop loop = Loop::Auto;
  // Switch the statistics on at the start (ApplicationGraph::Init). A host whose own code calls
  // Init at its start-up, as this game's manager does, says false.
  bool startStatistics = true;
  // The statistics manager and time tracker write their log lines.
  bool debugLog = false;
  // A frame rate below this is reported as "critical_framerate" (at most once per 5 s); by
  // default 30, and 0 (never) on the kit's own thread, whose frame rate is not the game's.
  std::optional<int32_t> criticalFps;
};

// One property of a generic event: text, a whole number, a number, true or false, or none.
class Property {
public:
  Property() = default; // none: JSON null
  Property(const char* text) : kind_(Kind::Text), text_(text ? text : "") {}
  Property(std::string text) : kind_(Kind::Text), text_(std::move(text)) {}
  Property(std::string_view text) : kind_(Kind::Text), text_(text) {}
  Property(int value) : kind_(Kind::Whole), whole_(value) {}
  Property(long value) : kind_(Kind::Whole), whole_(value) {}
  Property(long long value) : kind_(Kind::Whole), whole_(value) {}
  Property(unsigned value) : kind_(Kind::Whole), whole_(value) {}
  Property(double value) : kind_(Kind::Number), number_(value) {}
  Property(float value) : kind_(Kind::Number), number_(value) {}
  Property(bool value) : kind_(Kind::Boolean), boolean_(value) {}
  // A value that is JSON text already (an object or a list, say); checked when sent.
  static Property Json(std::string json);

  // The value as JSON text.
  std::string ToJson() const;

private:
  enum class Kind { None, Text, Whole, Number, Boolean, Json };
  Kind kind_ = Kind::None;
  std::string text_;
  int64_t whole_ = 0;
  double number_ = 0;
  bool boolean_ = false;
};
using Properties = std::vector<std::pair<std::string, Property>>;
// The JSON object text of the properties, in their order. Throws std::invalid_argument on a
// name given twice or a Property::Json that is not JSON.
std::string PropertiesToJson(const Properties& properties);

// The handle of a started kit. Copies share the kit; a default one is not started and its calls
// do nothing. The kit's checks raise std::runtime_error as the layer beneath does (a level
// started twice, say); on the kit's own thread they are written to the log instead.
class Kit {
public:
  Kit() = default;

  bool started() const;
  std::string appId() const;
  // The id of this installation of this app; empty until the kit is set up (its own thread).
  std::string installationId() const;

  // The typed events.
  void SendApplicationStartEvent(int32_t maxLevel);
  void SendStartLevelEvent(int32_t levelId, int32_t levelMaxObstacle = 0,
                           int32_t levelMaxBonus = 0);
  void SendEndLevelEvent(int32_t levelId, bool win);
  void SendFinishAllLevelsEvent();
  void SendLevelProgressChangeEvent(int32_t levelId, float progress);
  void SendLevelScoreChangeEvent(int32_t levelId, int32_t score);
  void SendPerfectActionEvent(int32_t levelId, const std::string& action);
  void SendEnterMenuEvent(const std::string& menuName);
  void SendExitMenuEvent(const std::string& menuName);
  void SendSoftCurrencyChangeEvent(int32_t newValue, const std::string& reason);
  void SendHardCurrencyChangeEvent(int32_t newValue, const std::string& reason);
  void SendAdDisplayed();
  // A generic event: its value is the JSON object of the properties.
  void SendEvent(const std::string& eventType, const Properties& properties = {});
  // An event whose value is the given text as it is.
  void SendEventText(const std::string& eventType, const std::string& value);

  // Sends what waits now and waits at most `timeout` for the endpoint to take it; whether
  // nothing is left waiting. In the host's engine (Loop::CurrentEngine) it cannot run frames:
  // the posts start at once and are answered in the engine's next frames, and it returns at once.
  bool Flush(std::chrono::milliseconds timeout);
  // The app going to the background and back: what waits is written to the data folder, time
  // stops counting.
  void Pause();
  void Resume();
  // One frame of the kit's own engine (Loop::HostCalls); does nothing otherwise.
  void Tick();
  // Flushes for at most `flushTimeout`, then stops the kit; what is not delivered waits in the
  // data folder for the next start. Every handle of the kit is then not started.
  void Shutdown(std::chrono::milliseconds flushTimeout = std::chrono::milliseconds(0));

  // The layer beneath, for a scene on the host's engine; none on the kit's own engine.
  ApplicationGraph* graph() const;

private:
  friend Kit Start(const Options& options);
  std::shared_ptr<KitRunner> runner_;
};

// Starts the kit. Throws std::invalid_argument on options that cannot work (no app id, say),
// std::runtime_error on a settings asset that cannot be read, and std::logic_error when a kit
// with an engine of its own runs already: one kit per process.
Kit Start(const Options& options);

// The kit's version, TULVEX_VERSION.
const char* Version();

} // namespace tulvex
