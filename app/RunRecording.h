#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/EngineModule.h"
#include "platform/engine/InputQueue.h"
#include "scenes/GameValueTable.h"

namespace fruitmerge {

// What makes a run, so that it can be played again frame by frame: written by `--record FILE`,
// played by `--replay FILE`. A file is JSON lines: the header, one line per frame that brought
// input, a window event or (in a window) its own time step, and the end. The README describes it.
struct RecordingHeader {
  std::string version;
  uint64_t seed = 0;
  int screenWidth = 0, screenHeight = 0;
  bool window = false;
  // 0: every frame's step is in its line (a window's varying frame rate).
  float fixedStep = 0;
  scenes::GameValues values = scenes::GameValues::Defaults();
  // The stored preferences the game reads as it starts (the best score, the sound switches).
  std::map<std::string, int> preferences;
};

// The keys of the stored preferences a round depends on.
const std::vector<std::string>& RecordedPreferenceKeys();

struct RecordedFrame {
  long frame = 0;
  float dt = 0;
  std::vector<platform::PointerInput> pointers;
  std::vector<std::string> text;
  std::vector<int> keys;
  bool screenChanged = false;
  int screenWidth = 0, screenHeight = 0;
  std::vector<bool> pauses; // the app went to the background (true) or came back, in order
};

// Writes the recording as the run goes; every line is flushed so that a run that is killed
// still leaves every frame it played. A write that fails (a full disk) stops the recording: the
// run then ends and says so, rather than leave a cut file that looks whole.
class RunRecorder : public platform::EngineModule {
public:
  // Throws std::runtime_error when the file cannot be written or is not a regular file (a FIFO
  // would block the run until someone reads it).
  RunRecorder(const std::string& path, const RecordingHeader& header);
  ~RunRecorder() override;
  RunRecorder(const RunRecorder&) = delete;
  RunRecorder& operator=(const RunRecorder&) = delete;

  void PumpEvents() override;
  void BeginFrame() override;
  void OnShutdown() override { Finish(); }
  // Writes the frame the run ended after, once.
  void Finish();

  // Why the recording could not be written; empty while it is written.
  const std::string& error() const { return error_; }

private:
  void WriteLine(const std::string& line);

  std::string path_;
  std::string error_;
  std::FILE* file_ = nullptr;
  bool everyStep_ = false;
  bool background_ = false;
  std::vector<bool> pauses_;
  int screenWidth_ = 0, screenHeight_ = 0;
  bool ended_ = false;
};

// A recording read back.
class Recording {
public:
  // The longest line read; a recording's lines are short, the header a few kilobytes.
  static constexpr size_t kMaxLineBytes = 1 << 20;
  // A replay whose recorded input has all played ends once no round has run for this long: no
  // recorded event can start another, whatever frame the file says the run ended at.
  static constexpr double kIdleSecondsAfterInput = 15;

  // Throws std::runtime_error naming the file and line on anything it cannot read, and on
  // anything but a regular file (a FIFO or a device would block or never end).
  static Recording Load(const std::string& path);

  const RecordingHeader& header() const { return header_; }
  // The frame the recorded run ended after.
  long lastFrame() const { return lastFrame_; }
  // The last frame that brought anything; 0 when none did.
  long lastInputFrame() const { return frames_.empty() ? 0 : frames_.rbegin()->first; }
  // The time step of `frame` (1-based).
  float StepOf(long frame) const;
  const RecordedFrame* FrameAt(long frame) const;

private:
  RecordingHeader header_;
  std::map<long, RecordedFrame> frames_;
  long lastFrame_ = 0;
};

// Plays a recording's input and window events into the engine, each in the frame it arrived in,
// and holds the screen at the recorded size.
class ReplayModule : public platform::EngineModule {
public:
  explicit ReplayModule(const Recording& recording);
  void PumpEvents() override;

private:
  const Recording& recording_;
  int screenWidth_, screenHeight_;
  long injected_ = 0; // the last frame whose window events were raised
};

} // namespace fruitmerge
