#pragma once

#include <string>

#include "Tulvex/GameEvent/FrameRate/ApplicationGraph.h"
#include "Tulvex/GameEvent/Sender/GameEventSender.h"
#include "Tulvex/GameEvent/Statistics/FpsManager.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"

namespace tulvex {

class AdsEventStrategy;
class ProtoDataManager;

// The event console: sends every kind of game event by hand from the values in its inputs and
// shows the frame rate that the kit measures. Each handler reads its inputs, writes its "Test: "
// log line and then calls the kit; an input that is not a number makes it throw
// std::invalid_argument (std::out_of_range when it does not fit) before it logs or sends.
class DemoEventProtoSend : public platform::Component {
public:
  // Set in the scene.
  platform::Ref<tulvex::ApplicationGraph> ApplicationGraph;
  platform::Ref<platform::InputField> EventTypeInput;
  platform::Ref<platform::InputField> ValueInput;
  platform::Ref<platform::Text> FpsCounterText;
  platform::Ref<platform::InputField> InputLevelId;
  platform::Ref<platform::InputField> InputProgress;
  platform::Ref<platform::InputField> InputScore;
  platform::Ref<platform::InputField> InputCurrencyChange;
  platform::Ref<platform::InputField> InputActionName;
  platform::Ref<platform::InputField> InputMenuName;
  platform::Ref<platform::Button> ButtonStartLevel;
  platform::Ref<platform::Button> ButtonEndLevel;
  platform::Ref<platform::Button> ButtonProgress;
  platform::Ref<platform::Button> ButtonScore;
  platform::Ref<platform::Button> ButtonAddBonus;
  platform::Ref<platform::Button> ButtonAddObstacle;
  platform::Ref<platform::Button> ButtonCurrencyChange;
  platform::Ref<platform::Button> ButtonPerfectAction;
  platform::Ref<platform::Button> ButtonGenericAction;
  platform::Ref<platform::Button> ButtonFinishAllLevel;
  platform::Ref<platform::Button> ButtonEnterMenu;
  platform::Ref<platform::Button> ButtonExitMenu;

  // Switches the kit on, shows the frame rate, fills the inputs and wires the twelve buttons.
  void Start() override;
  void OnDestroy() override;

  void StartLevel();
  void StopLevel();
  void ProgressChange();
  void ScoreChange();
  void AddBonus();
  void AddObstacle();
  void CurrencyChange();
  void PerfectAction();
  void GenericAction();
  void FinishAllLevels();
  void EnterMenu();
  void ExitMenu();
  // For a button wired in the scene: a free event from the two texts as they stand.
  void SendEvent();

private:
  GameEventSender& Sender() const;
  ProtoDataManager& Statistics() const;
  AdsEventStrategy& Ads() const;

  FpsEventHandler _fpsHandler;
};

} // namespace tulvex
