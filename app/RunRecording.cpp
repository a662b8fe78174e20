/*
 * Records the input of a run as JSON lines and plays it back frame by frame. The first line is a
 * header with what the run started from, then come lines for frames, then an end line. With a
 * fixed step, only frames where something happened get a line; without one, every frame does, as
 * its time step must be kept. Loading checks the lines and stores them by frame number, and the
 * replay module feeds each frame's input to the engine just before that frame runs.
 */
#include "app/RunRecording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/engine/Engine.h"
#include "platform/render/Screen.h"

namespace fruitmerge {

using nlohmann::json;
using platform::PointerInput;

namespace {

constexpr const char* kFormat = "fruitmerge recording";
constexpr int kFormatVersion = 1;

// KindOf is the inverse: a new kind needs its name in both, or recordings that use it cannot be
// read back.
const char* KindName(PointerInput::Kind kind) {
  switch (kind) {
  case PointerInput::Kind::Down:
    return "down";
  case PointerInput::Kind::Move:
    return "move";
  case PointerInput::Kind::Up:
    return "up";
  }
  // Reached only by a value outside the enumeration.
  return "move";
}

PointerInput::Kind KindOf(const std::string& name) {
  if (name == "down") return PointerInput::Kind::Down;
  if (name == "move") return PointerInput::Kind::Move;
  if (name == "up") return PointerInput::Kind::Up;
  throw std::runtime_error("unknown pointer event '" + name + "'");
}

// In the order a reader looks for them.
nlohmann::ordered_json HeaderJson(const RecordingHeader& h) {
  nlohmann::ordered_json j;
  j["format"] = kFormat;
  j["formatVersion"] = kFormatVersion;
  j["version"] = h.version;
  j["seed"] = h.seed;
  j["screen"] = {h.screenWidth, h.screenHeight};
  j["window"] = h.window;
  j["fixedStep"] = h.fixedStep;
  // Parsed first, so that the values are nested as an object and not as a quoted string.
  j["values"] = nlohmann::ordered_json::parse(scenes::GameValuesJson(h.values));
  j["preferences"] = h.preferences;
  return j;
}

// Checks format and version before anything else, so that a foreign file gets a clear message.
// at() throws for a missing field, and Load adds the line number to whatever is thrown here.
RecordingHeader HeaderOf(const json& j) {
  if (j.value("format", "") != kFormat) throw std::runtime_error("not a fruitmerge recording");
  if (j.at("formatVersion").get<int>() != kFormatVersion)
    throw std::runtime_error("a recording of format " + j.at("formatVersion").dump() +
                             ", this build reads format " + std::to_string(kFormatVersion));
  RecordingHeader h;
  h.version = j.at("version").get<std::string>();
  h.seed = j.at("seed").get<uint64_t>();
  h.screenWidth = j.at("screen").at(0).get<int>();
  h.screenHeight = j.at("screen").at(1).get<int>();
  if (h.screenWidth <= 0 || h.screenHeight <= 0) throw std::runtime_error("a screen of no size");
  h.window = j.at("window").get<bool>();
  // Zero or less means that each frame brings its own time step.
  h.fixedStep = j.at("fixedStep").get<float>();
  // Every value is set as recorded, through the same checks as --set.
  for (const auto& [name, value] : j.at("values").items()) {
    if (!value.is_number()) throw std::runtime_error("game value " + name + " is no number");
    scenes::SetGameValue(h.values, name, value.dump());
  }
  // Checked again once all values are set, as the loop sees them only one at a time.
  scenes::CheckGameValues(h.values);
  for (const auto& [key, value] : j.at("preferences").items())
    h.preferences[key] = value.get<int>();
  return h;
}

// Opens without blocking (a FIFO with no one at its other end would hold open() for ever), then
// refuses what is not a regular file. Returns the descriptor, blocking again.
int OpenRegular(const std::string& path, int flags, const std::string& what) {
  // The mode 0644 matters only when O_CREAT makes a new file.
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    // Saved at once, because stat() below may overwrite errno.
    const int error = errno;
    struct stat st {};
    // open() itself can fail on a special file, for instance a FIFO opened for writing with no
    // reader; this names the real reason.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      throw std::runtime_error(what + " " + path + " is not a regular file");
    throw std::runtime_error("cannot " + std::string(flags & O_WRONLY ? "write" : "read") + " " +
                             what + " " + path + ": " + std::strerror(error));
  }
  struct stat st {};
  // Asks the open descriptor and not the path, which could lead to another file by now.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw std::runtime_error(what + " " + path + " is not a regular file");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The caller owns the descriptor and has to close it.
  return fd;
}

// Reads lines of at most Recording::kMaxLineBytes; a longer one is an error, not memory spent.
class LineReader {
public:
  explicit LineReader(std::FILE* file) : file_(file) {}
  bool Next(std::string& line) {
    line.clear();
    bool any = false;
    // fgets returns at most 65535 characters at a time; a longer line arrives in pieces that are
    // joined here.
    while (std::fgets(buffer_, sizeof buffer_, file_)) {
      any = true;
      const size_t n = std::strlen(buffer_);
      const bool complete = n > 0 && buffer_[n - 1] == '\n';
      line.append(buffer_, complete ? n - 1 : n);
      // Tested after each piece, so a line can pass the limit by no more than one buffer before it
      // is refused.
      if (line.size() > Recording::kMaxLineBytes)
        throw std::runtime_error("a line longer than " +
                                 std::to_string(Recording::kMaxLineBytes >> 20) + " MiB");
      if (complete) return true;
    }
    // fgets returns null for an error as well as at the end; without this test a failed read would
    // look like a short file.
    if (std::ferror(file_)) throw std::runtime_error(std::strerror(errno));
    // True for a last line without a newline, false once nothing is left.
    return any;
  }

private:
  std::FILE* file_;
  char buffer_[1 << 16];
};

} // namespace

const std::vector<std::string>& RecordedPreferenceKeys() {
  static const std::vector<std::string> keys = {"bestScore", "soundOn", "musicOn"};
  return keys;
}

// ---- recording ----

RunRecorder::RunRecorder(const std::string& path, const RecordingHeader& header)
    : path_(path), everyStep_(header.fixedStep <= 0), screenWidth_(header.screenWidth),
      screenHeight_(header.screenHeight) {
  // O_TRUNC empties an existing recording at the same path.
  const int fd = OpenRegular(path, O_WRONLY | O_CREAT | O_TRUNC, "the recording");
  // From here on the stream owns the descriptor, and fclose closes both. Only when fdopen fails
  // must it be closed by hand.
  file_ = ::fdopen(fd, "w");
  if (!file_) {
    ::close(fd);
    throw std::runtime_error("cannot write the recording " + path);
  }
  WriteLine(HeaderJson(header).dump());
  if (!error_.empty()) throw std::runtime_error(error_);
}

// Closes the file but writes no end line; that takes a call of Finish() before.
RunRecorder::~RunRecorder() {
  if (file_) std::fclose(file_);
}

// The first failure is kept in error_ and all later lines are skipped, so the file has no gap
// followed by more lines. Flushing each line leaves the finished ones in the file if the process
// dies.
void RunRecorder::WriteLine(const std::string& line) {
  if (!file_ || !error_.empty()) return;
  if (std::fputs(line.c_str(), file_) < 0 || std::fputc('\n', file_) == EOF ||
      std::fflush(file_) != 0)
    error_ = "cannot write the recording " + path_ + ": " + std::strerror(errno);
}

void RunRecorder::PumpEvents() {
  // The window's events were pumped by the modules before this one: a change of the background
  // belongs to the next frame that runs.
  platform::Engine* engine = platform::Engine::TryCurrent();
  if (!engine) return;
  const bool background = engine->inBackground();
  // Only changes are noted, in order. Leaving and coming back before the next frame gives [true,
  // false].
  if (background != background_) {
    background_ = background;
    pauses_.push_back(background);
  }
}

// Only looks at the input queue and takes nothing out, so the game still gets it all. The line
// carries the number of the frame now beginning, which the replay computes ahead as frameCount +
// 1.
void RunRecorder::BeginFrame() {
  platform::Engine* engine = platform::Engine::TryCurrent();
  if (!engine) return;
  const auto& input = platform::InputQueue::Instance();
  json line;
  line["frame"] = engine->frameCount;
  if (everyStep_) line["dt"] = engine->unscaledDeltaTime;
  if (!input.pointers().empty()) {
    json pointers = json::array();
    // Load reads these four by position: kind, pointer id, x, y.
    for (const PointerInput& p : input.pointers())
      pointers.push_back({KindName(p.kind), p.pointerId, p.position.x, p.position.y});
    line["pointers"] = std::move(pointers);
  }
  if (!input.text().empty()) line["text"] = input.text();
  if (!input.keys().empty()) line["keys"] = input.keys();
  // Compared with the last size written, so a new size is recorded once, at the frame where it
  // first applies.
  if (platform::Screen::width() != screenWidth_ || platform::Screen::height() != screenHeight_) {
    screenWidth_ = platform::Screen::width();
    screenHeight_ = platform::Screen::height();
    line["screen"] = {screenWidth_, screenHeight_};
  }
  // Takes the noted changes and empties the list, so that no later frame repeats them.
  if (!pauses_.empty()) line["background"] = std::exchange(pauses_, {});
  // "frame" is always there, so a size above 1 means that something happened. With a fixed step, a
  // frame without news gets no line.
  if (everyStep_ || line.size() > 1) WriteLine(line.dump());
}

void RunRecorder::Finish() {
  // A second call does nothing, so there is just one end line.
  if (ended_) return;
  ended_ = true;
  platform::Engine* engine = platform::Engine::TryCurrent();
  WriteLine(json{{"end", engine ? engine->frameCount : 0}}.dump());
}

// ---- reading ----

Recording Recording::Load(const std::string& path) {
  const int fd = OpenRegular(path, O_RDONLY, "the recording");
  // Closes the file on every way out, including the exceptions below. For a null stream the
  // deleter is not called, which is why the descriptor is closed by hand.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(::fdopen(fd, "r"), &std::fclose);
  if (!file) {
    ::close(fd);
    throw std::runtime_error("cannot read the recording " + path);
  }
  LineReader in(file.get());
  Recording r;
  std::string text;
  long lineNumber = 0;
  bool ended = false;
  try {
    // Counted before the read, so that a line too long is named by its number.
    while (++lineNumber, in.Next(text)) {
      if (text.empty()) continue;
      const json j = json::parse(text);
      if (lineNumber == 1) {
        r.header_ = HeaderOf(j);
        continue;
      }
      if (j.contains("end")) {
        const long end = j.at("end").get<long>();
        if (end < 0) throw std::runtime_error("an end before the first frame");
        // The end can lie after the last frame with input, but never moves the last frame back.
        r.lastFrame_ = std::max(r.lastFrame_, end);
        ended = true;
        continue;
      }
      RecordedFrame f;
      f.frame = j.at("frame").get<long>();
      // Frame numbers must strictly rise; a repeated one would otherwise be dropped silently by
      // emplace() below.
      if (f.frame <= r.lastFrame_) throw std::runtime_error("frames out of order");
      // With a fixed step the lines carry no "dt", and the header's step applies.
      f.dt = j.contains("dt") ? j.at("dt").get<float>() : r.header_.fixedStep;
      // Written as a negation so that NaN is refused too.
      if (!(f.dt >= 0)) throw std::runtime_error("a negative time step");
      if (j.contains("pointers"))
        for (const auto& p : j.at("pointers"))
          f.pointers.push_back({KindOf(p.at(0).get<std::string>()),
                                p.at(1).get<int>(),
                                {p.at(2).get<float>(), p.at(3).get<float>()}});
      if (j.contains("text")) f.text = j.at("text").get<std::vector<std::string>>();
      if (j.contains("keys")) f.keys = j.at("keys").get<std::vector<int>>();
      if (j.contains("screen")) {
        f.screenChanged = true;
        f.screenWidth = j.at("screen").at(0).get<int>();
        f.screenHeight = j.at("screen").at(1).get<int>();
      }
      if (j.contains("background")) f.pauses = j.at("background").get<std::vector<bool>>();
      r.lastFrame_ = f.frame;
      r.frames_.emplace(f.frame, std::move(f));
    }
  } catch (const std::exception& e) {
    throw std::runtime_error("the recording " + path + " cannot be read at line " +
                             std::to_string(lineNumber) + ": " + e.what());
  }
  // The counter also went up for the read that found the end, so one is taken off. Zero then means
  // that not a single line was read.
  if (--lineNumber == 0) throw std::runtime_error("the recording " + path + " is empty");
  // In a window every frame has its line: the recording ends with its last one, whatever its end
  // line says.
  if (r.header_.fixedStep <= 0 && !r.frames_.empty() &&
      (!ended || r.lastFrame_ > r.lastInputFrame()))
    r.lastFrame_ = r.lastInputFrame();
  return r;
}

// The frame's own step comes first, then the fixed one. 1/60 s is left for a frame without a line
// in a recording that has no fixed step.
float Recording::StepOf(long frame) const {
  if (auto* f = FrameAt(frame)) return f->dt;
  return header_.fixedStep > 0 ? header_.fixedStep : 1.0f / 60;
}

// Null is the normal answer for a frame in which nothing was recorded. The pointer leads into the
// map, so it is good only as long as this recording.
const RecordedFrame* Recording::FrameAt(long frame) const {
  auto it = frames_.find(frame);
  return it == frames_.end() ? nullptr : &it->second;
}

// ---- replaying ----

ReplayModule::ReplayModule(const Recording& recording)
    : recording_(recording), screenWidth_(recording.header().screenWidth),
      screenHeight_(recording.header().screenHeight) {
  // Set here already, so that whatever reads the screen size before the first frame sees the
  // recorded one.
  platform::Screen::SetSize(screenWidth_, screenHeight_);
}

void ReplayModule::PumpEvents() {
  platform::Engine* engine = platform::Engine::TryCurrent();
  if (!engine) return;
  auto& input = platform::InputQueue::Instance();
  // Only the recorded input plays; a click into a replay's window would change the round.
  input.Clear();
  // The frame to come; a frame the app spent in the background did not run and gets its input
  // again, but its window events only once.
  const long next = engine->frameCount + 1;
  // Example: with frameCount 41 this looks up frame 42, which the recorder wrote when its own
  // count stood at 42.
  const RecordedFrame* f = recording_.FrameAt(next);
  // False when the same frame comes round again because it did not run: its pauses and size change
  // are not repeated, while its input below is.
  if (next > injected_) {
    injected_ = next;
    if (f) {
      for (bool paused : f->pauses) engine->RaisePause(paused);
      if (f->screenChanged) {
        // Kept in the members, as the size holds for all frames until the next recorded change.
        screenWidth_ = f->screenWidth;
        screenHeight_ = f->screenHeight;
      }
    }
  }
  if (f) {
    // Pushed in recorded order, so that a press stays ahead of its moves and its release.
    for (const auto& p : f->pointers) input.PushPointer(p.kind, p.position, p.pointerId);
    for (const auto& t : f->text) input.PushText(t);
    for (int k : f->keys) input.PushKey(k);
  }
  // A replay's window may be any size: the round sees the recorded screen.
  platform::Screen::SetSize(screenWidth_, screenHeight_);
}

} // namespace fruitmerge
