/*
 * Builds one canvas object with an invisible touch area, the start screen, the HUD and the end
 * screen as its children, then puts GameUI on the canvas itself. The children are made from back
 * to front, so the order of the blocks matters. Each screen's own component is handed the texts,
 * images and objects built for it, while GameUI gets the three screen components and the running
 * score. Button clicks end in GameUI's handlers. The caller receives plain pointers to the
 * components it wires up further, such as the touch area for the dropper.
 */
#include "scenes/GameSceneUi.h"

#include "game/BarFill.h"
#include "game/CheckBoxColor.h"
#include "game/EndGame.h"
#include "game/GameUI.h"
#include "game/HandeTouch.h"
#include "game/InGame.h"
#include "game/StartMenu.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "scenes/SoundTogglesUi.h"
#include "scenes/UiBuilder.h"

namespace scenes {

using namespace platform;
using namespace game;

namespace {

const Color kInk{0.35f, 0.2f, 0.1f, 1};
const Color kDim{0, 0, 0, 0.35f};
// Tints for the hammer button, handed to CheckBoxColor: white when the hammer is on, grey when it
// is off.
const Color kHammerOn{1, 1, 1, 1};
const Color kHammerOff{0.55f, 0.55f, 0.55f, 1};
// The floor is 1.2 world units tall, about 130 canvas units on a portrait screen.
constexpr float kHudRowY = 64;
// On a floor about 130 units tall this leaves some 14 units to spare; a much larger button would
// stick out over the play field.
constexpr float kHudButton = 116;
constexpr float kBadge = 48;

// Image and Button share one object, which the HUD relies on when it asks the hammer button's
// object for its Image. An empty caption makes no label child.
Button& MakeButton(GameObject* parent, const std::string& name, Anchor anchor, Vector2 size,
                   Vector2 position, const std::string& sprite, const std::string& caption) {
  Image& image = UiImage(parent, name, anchor, size, position, UiSprite(sprite));
  Button& button = image.gameObject().AddComponent<Button>();
  if (!caption.empty())
    UiLabel(&image.gameObject(), name + "Label", kStretch, {0, 0}, {0, 8}, caption, 64);
  return button;
}

// Either kind of screen stretches over the whole canvas. Without dimming it gets no Image of its
// own, so the HUD leaves the open play field to the touch area behind it.
GameObject& MakeScreen(GameObject& canvas, const std::string& name, bool dimmed) {
  GameObject& o = UiElement(&canvas, name, kStretch, {0, 0});
  if (dimmed) o.AddComponent<Image>().color = kDim; // also keeps touches off the play area
  return o;
}

} // namespace

GameSceneUi BuildGameSceneUi() {
  GameSceneUi out;
  GameObject& canvasObject = GameObject::Create("Canvas");
  auto& canvas = canvasObject.AddComponent<Canvas>();
  // The sizes and positions below are laid out for this portrait shape, the same 1080 x 1920 that
  // kCameraOrthographicSize is worked out from.
  canvas.referenceResolution = {1080, 1920};
  canvas.matchWidthOrHeight = 0.5f;
  RectTransform::Get(canvasObject);

  // The touch area covers the play field, under every button.
  Image& touchImage =
      UiImage(&canvasObject, "TouchArea", kStretch, {0, 0}, {0, 0}, nullptr, {1, 1, 1, 0});
  // This image is there to be touched, not seen: its alpha is 0, and raycastTarget is not turned
  // off as it is for the decorations.
  out.touch = &touchImage.gameObject().AddComponent<HandeTouch>();

  // Start screen.
  GameObject& start = MakeScreen(canvasObject, "StartMenu", true);
  auto& startMenu = start.AddComponent<StartMenu>();
  Image& startPanel = UiImage(&start, "Panel", kCenter, {900, 1000}, {0, 60}, UiSprite("panel"));
  UiLabel(&startPanel.gameObject(), "Title", kTop, {800, 200}, {0, -200}, "Fruit Merge", 110, kInk);
  UiLabel(&startPanel.gameObject(), "Hint", kCenter, {800, 200}, {0, 40},
          "Slide, drop, merge.\nKeep the fruits below the line!", 44, kInk, false);
  Button& startButton = MakeButton(&startPanel.gameObject(), "StartButton", kBottom, {520, 200},
                                   {0, 200}, "button_start", "");
  out.startButton = &startButton;

  // HUD: a bar on the wooden floor, so that nothing covers the waiting fruit's row at the top:
  // hammer toggle with its count, the score on a plaque, ladder with its marker.
  GameObject& hud = MakeScreen(canvasObject, "InGame", false);
  auto& inGame = hud.AddComponent<InGame>();
  Image& plaque =
      UiImage(&hud, "ScorePlaque", kBottom, {320, 104}, {0, kHudRowY}, UiSprite("button"));
  plaque.raycastTarget = false;
  // BuildGameScene finds the plaque as the parent of this text when it fills the bowl's onFloor
  // list, so the score must stay a direct child of the plaque.
  Text& score = UiLabel(&plaque.gameObject(), "Score", kStretch, {0, 0}, {0, 14}, "0", 60, kInk);
  // The best score to beat, small under the score.
  Text& hudBest = UiLabel(&plaque.gameObject(), "HudBestScore", kBottom, {280, 30}, {0, 19},
                          "Best 0", 24, kInk, false);
  Button& hammer = MakeButton(&hud, "HammerButton", kBottomLeft, {kHudButton, kHudButton},
                              {100, kHudRowY}, "button_hammer", "");
  auto& hammerCheck = hammer.gameObject().AddComponent<CheckBoxColor>();
  hammerCheck.image = RefTo(hammer.gameObject().GetComponent<Image>());
  hammerCheck.inableSpt = kHammerOn;
  hammerCheck.disableSpt = kHammerOff;
  // Set directly so that the button is grey from the start; the lines above only hand
  // CheckBoxColor its image and colours.
  hammer.gameObject().GetComponent<Image>()->color = kHammerOff;
  // The height offset comes to -48 / 2 + 4 = -20. The ladder's marker repeats it, so change both
  // together to keep the two buttons alike.
  Image& hammerBadge = UiImage(&hammer.gameObject(), "HammerBadge", kTopRight, {kBadge, kBadge},
                               {-6, -kBadge / 2 + 4}, UiSprite("badge_count"));
  // The badge overlaps its button and must not catch touches meant for it.
  hammerBadge.raycastTarget = false;
  Text& hammerCount =
      UiLabel(&hammerBadge.gameObject(), "HammerCount", kStretch, {0, 0}, {0, 0}, "0", 30);
  Button& ladder = MakeButton(&hud, "LadderButton", kBottomRight, {kHudButton, kHudButton},
                              {-100, kHudRowY}, "button_ladder", "");
  Image& ladderMarker = UiImage(&ladder.gameObject(), "LadderMarker", kTopRight, {kBadge, kBadge},
                                {-6, -kBadge / 2 + 4}, UiSprite("badge_count"));
  ladderMarker.raycastTarget = false;
  UiLabel(&ladderMarker.gameObject(), "LadderMarkerLabel", kStretch, {0, 0}, {0, 0}, "1", 30);
  // The hammer's count is passed as a text, the ladder's marker as a whole object.
  inGame._hammerCount = RefTo(&hammerCount);
  inGame._hammerCheck = RefTo(&hammerCheck);
  inGame._ladderSelect = ladderMarker.gameObject().ref();
  inGame._bestScore = RefTo(&hudBest);
  out.hammerButton = &hammer;
  out.ladderButton = &ladder;
  // Called before the end screen is made, so that whatever it adds to the canvas comes earlier in
  // the child order than that screen.
  BuildSoundToggles(canvasObject, hud);

  // End screen, drawn over the HUD.
  GameObject& end = MakeScreen(canvasObject, "EndGame", true);
  auto& endGame = end.AddComponent<EndGame>();
  Image& endPanel = UiImage(&end, "Panel", kCenter, {900, 1100}, {0, 0}, UiSprite("panel"));
  GameObject& panel = endPanel.gameObject();
  UiLabel(&panel, "GameOver", kTop, {800, 150}, {0, -170}, "Game Over", 96, kInk);
  // 400 units centred on the 900-unit panel leave 250 on each side, room for the 220-unit best
  // score and rosette.
  Text& finalScore = UiLabel(&panel, "FinalScore", kTop, {400, 200}, {0, -350}, "0", 130, kInk);
  // The best score beside the final score, on the side opposite the new-record rosette.
  Text& bestScore =
      UiLabel(&panel, "BestScore", kTopLeft, {220, 120}, {135, -360}, "Best 0", 40, kInk, false);
  Image& ribbon =
      UiImage(&panel, "Congrats", kTop, {900, 240}, {0, 50}, UiSprite("congrats_ribbon"));
  ribbon.raycastTarget = false;
  UiLabel(&ribbon.gameObject(), "CongratsLabel", kCenter, {660, 140}, {0, 20}, "Congratulations!",
          56);
  // The rosette sits beside the final score, inside the panel on every screen shape.
  Image& record =
      UiImage(&panel, "NewRecord", kTopRight, {220, 220}, {-125, -370}, UiSprite("new_record"));
  record.raycastTarget = false;
  UiLabel(&record.gameObject(), "NewRecordLabel", kCenter, {170, 100}, {0, 0}, "NEW\nBEST", 34);
  Image& frame =
      UiImage(&panel, "ScoreBar", kCenter, {840, 84}, {0, -20}, UiSprite("scorebar_frame"));
  frame.raycastTarget = false;
  // 816 x 60 centred in the 840 x 84 frame leaves a rim of 12 units all round.
  Image& fill = UiImage(&frame.gameObject(), "ScoreBarFill", kCenter, {816, 60}, {0, 0},
                        UiSprite("scorebar_fill"));
  fill.type = Image::Type::Filled;
  fill.fillMethod = Image::FillMethod::Horizontal;
  fill.fillAmount = 0;
  fill.raycastTarget = false;
  auto& bar = fill.gameObject().AddComponent<BarFill>();
  // Both markers start at the left end of the fill, matching its amount of 0: half of 816 is 408,
  // and half of 60 is 30, the top edge.
  Image& blue = UiImage(&fill.gameObject(), "BlueMarker", kCenter, {56, 80}, {-408, 30},
                        UiSprite("marker_blue"));
  Image& gold = UiImage(&fill.gameObject(), "GoldMarker", kCenter, {56, 80}, {-408, 30},
                        UiSprite("marker_gold"));
  for (Image* marker : {&blue, &gold}) {
    marker->raycastTarget = false;
    // With the pivot at the bottom middle, a marker's foot rather than its centre sits on that
    // point of the bar.
    marker->rectTransform().pivot = {0.5f, 0};
  }
  bar.blueBar = RefTo(&blue.rectTransform());
  bar.goldBar = RefTo(&gold.rectTransform());
  Button& restart =
      MakeButton(&panel, "RestartButton", kBottom, {520, 200}, {0, 160}, "button_start", "");
  endGame.finalScore = RefTo(&finalScore);
  endGame.bestScore = RefTo(&bestScore);
  // Ribbon and rosette are passed as whole objects, so their labels go with them.
  endGame.congrats = ribbon.gameObject().ref();
  endGame.newRecord = record.gameObject().ref();
  endGame.barFill = RefTo(&bar);
  out.restartButton = &restart;

  // The screen switcher and the buttons' handlers.
  auto& gameUi = canvasObject.AddComponent<GameUI>();
  // GameUI is wired last because it refers to components of all three screens.
  gameUi.startMenuUI = RefTo(&startMenu);
  gameUi.inGameUI = RefTo(&inGame);
  gameUi.endGameUI = RefTo(&endGame);
  gameUi.score = RefTo(&score);
  // The handlers outlive this function, so each captures its own copy of the Ref instead of the
  // local reference.
  Ref<GameUI> handlers = RefTo(&gameUi);
  startButton.onClick.AddListener([handlers] { handlers->StartGame(true); });
  restart.onClick.AddListener([handlers] { handlers->StartGame(true); });
  hammer.onClick.AddListener([handlers] { handlers->Hammer(); });
  ladder.onClick.AddListener([handlers] { handlers->Ladder(); });
  out.gameUi = &gameUi;
  // BuildGameScene uses several of these pointers without a null check, so all six fields must be
  // set by here.
  return out;
}

} // namespace scenes
