/*
 * Turns what is typed into a scene's input fields into calls on the kit's event sender, statistics
 * and ads strategy. Start has to run first: it initialises the graph, registers the frame rate
 * handler, fills the inputs with starting values and ties each button to one handler. From then on
 * a click drives everything: the handler converts its texts through the parsing helpers and passes
 * the results on. The kit's objects are fetched from the graph at each use instead of being kept,
 * so the frame rate handler is the one thing Start stores for OnDestroy to take back.
 */
#include "Tulvex/GameEvent/Demo/DemoEventProtoSend.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "Tulvex/Core/LogLevel.h"
#include "Tulvex/Core/Precondition.h"
#include "Tulvex/GameEvent/Catalogue/AdsEventStrategy.h"
#include "Tulvex/GameEvent/Statistics/ProtoDataManager.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/json/JsonValue.h"

namespace tulvex {
namespace {

// Number input follows the usual integer and float text forms: white space around the number,
// an optional sign, and for floats a decimal point and an exponent; nothing else.
std::string_view Trimmed(std::string_view text) {
  // The cast matters: std::isspace is undefined for negative values, which a plain char can hold
  // for bytes of non-ASCII text.
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

[[noreturn]] void NotANumber(const std::string& text) {
  throw std::invalid_argument("Input string was not in a correct format: \"" + text + "\"");
}

// Trims, drops one leading plus, then demands that std::from_chars consume all that remains. The
// locale plays no part, so "0.5" parses everywhere and "0,5" is refused everywhere. " +20 "
// becomes "20" and gives 20, while "+-5" keeps its plus and is refused.
template <class N> N ParseNumber(const std::string& text) {
  std::string_view digits = Trimmed(text);
  // from_chars takes a minus sign but no plus sign.
  if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-' && digits[1] != '+')
    digits.remove_prefix(1);
  N value{};
  const char* end = digits.data() + digits.size();
  std::from_chars_result result;
  if constexpr (std::is_floating_point_v<N>)
    result = std::from_chars(digits.data(), end, value, std::chars_format::general);
  else
    result = std::from_chars(digits.data(), end, value);
  // Has to come before the general check below, which would otherwise report an overflow as a
  // format error. For int32_t, "99999999999" ends here.
  if (result.ec == std::errc::result_out_of_range)
    throw std::out_of_range("Value was either too large or too small: \"" + text + "\"");
  // A parse that stops early still reports success, so the end pointer is compared too: "2.5" read
  // as an integer yields 2 and stops at the point, and is refused.
  if (digits.empty() || result.ec != std::errc() || result.ptr != end) NotANumber(text);
  return value;
}

int32_t ParseInt(const std::string& text) { return ParseNumber<int32_t>(text); }
float ParseFloat(const std::string& text) { return ParseNumber<float>(text); }

// The shortest text that reads back as the same float: 0.25 is "0.25".
std::string FloatText(float value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  // std::to_chars writes no terminating zero, so the string is built from the end pointer it
  // returns. 32 characters are ample for the shortest form of any float.
  return std::string(buffer, result.ptr);
}

void LogTest(const std::string& what) { platform::Log::Info("Test: " + what); }

} // namespace

void DemoEventProtoSend::Start() {
  // Comes before the manager is asked for and before any button is wired, so no click reaches a
  // handler ahead of it.
  ApplicationGraph->Init(LogLevel::Debug, 30);

  FpsManager* fpsManager = ApplicationGraph->GetFpsManager();
  Precondition::CheckNotNull(fpsManager);
  platform::Ref<platform::Text> label = FpsCounterText;
  // The handler captures a copy of the label's reference, not this component, and looks the label
  // up on each call; when there is none, the update is skipped. It is stored in a member because
  // OnDestroy must hand the same handler back to be removed.
  _fpsHandler = FpsEventHandler([label](int32_t fps) {
    if (platform::Text* text = label.get())
      text->setText(std::to_string(fps) + "/" +
                    std::to_string(platform::Application::targetFrameRate()) + "fps");
  });
  fpsManager->AddFpsEventHandler(_fpsHandler);

  // These starting values pass the handlers' own parsing, so each button can be tried without
  // typing anything.
  InputLevelId->setText("2");
  InputProgress->setText(FloatText(0.25f));
  InputScore->setText("255");
  InputCurrencyChange->setText("20");
  InputActionName->setText("random-action-name");
  InputMenuName->setText("random-menu-name");

  platform::Ref<DemoEventProtoSend> self = platform::RefTo(this);
  auto wire = [&self](const platform::Ref<platform::Button>& button,
                      void (DemoEventProtoSend::*handler)()) {
    // The listener takes its own copy of self. The helper around it captures self by reference,
    // which is sound only because it is not used after Start returns.
    button->onClick.AddListener([self, handler] { ((*self).*handler)(); });
  };
  wire(ButtonStartLevel, &DemoEventProtoSend::StartLevel);
  wire(ButtonEndLevel, &DemoEventProtoSend::StopLevel);
  wire(ButtonProgress, &DemoEventProtoSend::ProgressChange);
  wire(ButtonScore, &DemoEventProtoSend::ScoreChange);
  wire(ButtonAddBonus, &DemoEventProtoSend::AddBonus);
  wire(ButtonAddObstacle, &DemoEventProtoSend::AddObstacle);
  wire(ButtonCurrencyChange, &DemoEventProtoSend::CurrencyChange);
  wire(ButtonPerfectAction, &DemoEventProtoSend::PerfectAction);
  wire(ButtonGenericAction, &DemoEventProtoSend::GenericAction);
  wire(ButtonFinishAllLevel, &DemoEventProtoSend::FinishAllLevels);
  wire(ButtonEnterMenu, &DemoEventProtoSend::EnterMenu);
  wire(ButtonExitMenu, &DemoEventProtoSend::ExitMenu);
}

void DemoEventProtoSend::OnDestroy() {
  // The monitor may outlive the console (it may sit on another object).
  if (tulvex::ApplicationGraph* graph = ApplicationGraph.get())
    if (FpsManager* fpsManager = graph->GetFpsManager())
      fpsManager->RemoveFpsEventHandler(_fpsHandler);
}

// Shared by the handlers that send events; the null check comes before the dereference, so callers
// can use the reference directly.
GameEventSender& DemoEventProtoSend::Sender() const {
  GameEventSender* sender = ApplicationGraph->GetGameEventSender();
  Precondition::CheckNotNull(sender);
  return *sender;
}

ProtoDataManager& DemoEventProtoSend::Statistics() const {
  ProtoDataManager* statistics = ApplicationGraph->GetProtoDataManager();
  Precondition::CheckNotNull(statistics);
  return *statistics;
}

AdsEventStrategy& DemoEventProtoSend::Ads() const {
  AdsEventStrategy* ads = ApplicationGraph->GetAdsStrategy();
  Precondition::CheckNotNull(ads);
  return *ads;
}

void DemoEventProtoSend::StartLevel() {
  const int32_t levelId = ParseInt(InputLevelId->text());
  LogTest(std::to_string(levelId));
  Sender().SendStartLevelEvent(levelId, 10, 0);
}

// The end of the level is sent before the ads strategy is asked, so an ad event follows the
// level's end. A level id that fails to parse stops both.
void DemoEventProtoSend::StopLevel() {
  const int32_t levelId = ParseInt(InputLevelId->text());
  LogTest(std::to_string(levelId));
  Sender().SendEndLevelEvent(levelId, true);
  Ads().SendAdEventIfAppropriate();
}

// Both inputs are parsed before the log line, so a bad progress value stops the event even when
// the level id is good. The log shows the parsed values, not the typed text: "2" and "0.50" appear
// as "2 & 0.5".
void DemoEventProtoSend::ProgressChange() {
  const int32_t levelId = ParseInt(InputLevelId->text());
  const float progress = ParseFloat(InputProgress->text());
  LogTest(std::to_string(levelId) + " & " + FloatText(progress));
  Sender().SendLevelProgressChangeEvent(levelId, progress);
}

void DemoEventProtoSend::ScoreChange() {
  const int32_t levelId = ParseInt(InputLevelId->text());
  const int32_t score = ParseInt(InputScore->text());
  LogTest(std::to_string(levelId) + " & " + std::to_string(score));
  // The console has always reported the score as the level's progress.
  Sender().SendLevelProgressChangeEvent(levelId, static_cast<float>(score));
}

// Goes to the statistics object and not to the sender, reads no input and writes no log line; the
// same holds for the obstacle below.
void DemoEventProtoSend::AddBonus() { Statistics().AddBonus(1); }

void DemoEventProtoSend::AddObstacle() { Statistics().AddObstacle(1); }

void DemoEventProtoSend::CurrencyChange() {
  const int32_t newValue = ParseInt(InputCurrencyChange->text());
  LogTest(std::to_string(newValue));
  Sender().SendSoftCurrencyChangeEvent(newValue, "test");
}

// Only the action name is logged, but the level id is parsed first and can still stop the call.
void DemoEventProtoSend::PerfectAction() {
  const int32_t levelId = ParseInt(InputLevelId->text());
  const std::string action = InputActionName->text();
  LogTest(action);
  Sender().SendPerfectActionEvent(levelId, action);
}

void DemoEventProtoSend::GenericAction() {
  const int32_t levelId = ParseInt(InputLevelId->text());
  const std::string action = InputActionName->text();
  LogTest(action);
  // The payload is fixed: an object with the single member "test_value" set to "test". Only the
  // level id and action name come from the inputs.
  platform::JsonValue value = platform::JsonValue::Object();
  value.Add("test_value", "test");
  Sender().SendGenericActionEvent(levelId, action, value);
}

void DemoEventProtoSend::FinishAllLevels() { Sender().SendFinishAllLevelsEvent(); }

// The name is passed on exactly as typed, without trimming or a check for empty text.
void DemoEventProtoSend::EnterMenu() {
  const std::string menuName = InputMenuName->text();
  LogTest(menuName);
  Sender().SendEnterMenuEvent(menuName);
}

void DemoEventProtoSend::ExitMenu() {
  const std::string menuName = InputMenuName->text();
  LogTest(menuName);
  Sender().SendExitMenuEvent(menuName);
}

void DemoEventProtoSend::SendEvent() {
  Sender().SendEvent(EventTypeInput->text(), ValueInput->text());
}

} // namespace tulvex
