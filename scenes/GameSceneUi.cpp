/*
 * Builds the game's screens under one canvas: start menu, HUD, end screen and pause panel, above a
 * full-screen touch area. Small helpers make the repeated parts, and the screens are created from
 * back to front, since later siblings lie over earlier ones. Each screen's component then receives
 * references to the widgets it works with. Last come the GameUI, which is given the screens, and
 * the button handlers that call it. What the rest of the scene needs is returned as pointers.
 */
#include "scenes/GameSceneUi.h"

#include <string>

#include "game/BarFill.h"
#include "game/CheckBoxColor.h"
#include "game/EndGame.h"
#include "game/GameUI.h"
#include "game/HandeTouch.h"
#include "game/InGame.h"
#include "game/SpriteIndex.h"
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
// Black at alpha 0.35 leaves about 65% of the brightness of what lies behind.
const Color kDim{0, 0, 0, 0.35f};
// These tint the hammer's sprite: white leaves its colours as they are, 0.55 darkens them evenly.
const Color kHammerOn{1, 1, 1, 1};
const Color kHammerOff{0.55f, 0.55f, 0.55f, 1};

// The button and its image share one game object, so callers can reach the image through the
// returned button. Handlers are attached at the end of BuildGameSceneUi, once the GameUI exists.
Button& MakeButton(GameObject* parent, const std::string& name, Anchor anchor, Vector2 size,
                   Vector2 position, const std::string& sprite, const std::string& caption,
                   int fontSize = 64) {
  Image& image = UiImage(parent, name, anchor, size, position, UiSprite(sprite));
  Button& button = image.gameObject().AddComponent<Button>();
  // Buttons whose sprite needs no words pass an empty caption and get no label child.
  if (!caption.empty())
    UiLabel(&image.gameObject(), name + "Label", kStretch, {0, 0}, {0, 8}, caption, fontSize, kInk);
  return button;
}

GameObject& MakeScreen(GameObject& canvas, const std::string& name, bool dimmed) {
  GameObject& o = UiElement(&canvas, name, kStretch, {0, 0});
  // An undimmed screen has no image of its own to hit, so touches between the HUD's buttons still
  // reach the touch area below.
  if (dimmed) o.AddComponent<Image>().color = kDim; // also keeps touches off the play area
  return o;
}

// A screen's content: the play area, the reference's width across and the screen's height, in
// the middle of a screen wider than the widest play area.
GameObject& PlayArea(GameObject& screen) {
  return UiElement(&screen, screen.name + "Area", kFullHeight, {kHudWidth, 0});
}

// A counter disc on a button's top-right corner.
Text& Badge(GameObject& button, const std::string& name, const std::string& text) {
  // Half the disc's size inwards would put it exactly inside the corner; the extra 8 and 12 units
  // push it past the right and top edges.
  Image& badge = UiImage(&button, name, kTopRight, {kBadge, kBadge},
                         {-kBadge / 2 + 8, -kBadge / 2 + 12}, UiSprite("badge_count"));
  // The disc covers part of its button, so it must let taps through to it.
  badge.raycastTarget = false;
  return UiLabel(&badge.gameObject(), name + "Label", kStretch, {0, 0}, {0, 0}, text,
                 kSmallestText);
}

} // namespace

// Reordering the screens here changes which one covers which. The returned pointers are plain ones
// into the built scene and keep nothing alive.
GameSceneUi BuildGameSceneUi() {
  GameSceneUi out;
  GameObject& canvasObject = GameObject::Create("Canvas");
  auto& canvas = canvasObject.AddComponent<Canvas>();
  // Sizes and positions below are in units of this reference, not in screen pixels.
  canvas.referenceResolution = {kHudWidth, kHudHeight};
  canvas.expand = true;
  RectTransform::Get(canvasObject);

  // The touch area covers the whole screen, under every button: a finger beside a narrow play
  // area still aims (at the nearest wall).
  Image& touchImage =
      UiImage(&canvasObject, "TouchArea", kStretch, {0, 0}, {0, 0}, nullptr, {1, 1, 1, 0});
  // The image has alpha 0: it is there to be touched, not seen.
  out.touch = &touchImage.gameObject().AddComponent<HandeTouch>();

  // Start screen.
  GameObject& start = MakeScreen(canvasObject, "StartMenu", true);
  auto& startMenu = start.AddComponent<StartMenu>();
  Image& startPanel =
      UiImage(&PlayArea(start), "Panel", kCenter, {900, 1000}, {0, 60}, UiSprite("panel"));
  UiLabel(&startPanel.gameObject(), "Title", kTop, {800, 200}, {0, -200}, "Fruit Merge", 110, kInk);
  UiLabel(&startPanel.gameObject(), "Hint", kCenter, {800, 200}, {0, 70},
          "Slide, drop, merge.\nKeep the fruits below the line!", 46, kInk, false);
  Text& startBest = UiLabel(&startPanel.gameObject(), "StartBestScore", kCenter, {800, 70},
                            {0, -70}, "", 52, kInk);
  Button& startButton = MakeButton(&startPanel.gameObject(), "StartButton", kBottom, {520, 200},
                                   {0, 180}, "button_start", "");
  startMenu._bestScore = RefTo(&startBest);
  out.startButton = &startButton;

  // HUD: a row on the wooden floor, so that nothing covers the waiting fruit's row at the top:
  // hammer with its count, the score on a plaque, the next fruit, pause, ladder with its count.
  // Above the waiting fruit, the chain of kinds.
  GameObject& hud = MakeScreen(canvasObject, "InGame", false);
  auto& inGame = hud.AddComponent<InGame>();
  GameObject& area = PlayArea(hud);
  Button& hammer = MakeButton(&area, "HammerButton", kBottomLeft, {kHudButton, kHudButton},
                              {kHudMargin + kHudButton / 2, kHudRowY}, "button_hammer", "");
  auto& hammerCheck = hammer.gameObject().AddComponent<CheckBoxColor>();
  // The check box recolours the button's own image, not a separate mark.
  hammerCheck.image = RefTo(hammer.gameObject().GetComponent<Image>());
  hammerCheck.inableSpt = kHammerOn;
  hammerCheck.disableSpt = kHammerOff;
  // Starts in the off colour, so the picture is right before the check box first changes it.
  hammer.gameObject().GetComponent<Image>()->color = kHammerOff;
  Text& hammerCount = Badge(hammer.gameObject(), "HammerBadge", "0");

  // Bottom-left anchored elements are placed by their centres, so each x adds up the widths to its
  // left. With margin 20, buttons 150, gap 10 and a plaque 300 wide, the plaque's centre is 20 +
  // 150 + 10 + 150 = 330.
  const float plaqueX = kHudMargin + kHudButton + kHudGap + kPlaqueWidth / 2;
  Image& plaque = UiImage(&area, "ScorePlaque", kBottomLeft, {kPlaqueWidth, kHudButton},
                          {plaqueX, kHudRowY}, UiSprite("button"));
  // A touch on the plaque falls through to the touch area, so the player can aim there too.
  plaque.raycastTarget = false;
  Text& score = UiLabel(&plaque.gameObject(), "Score", kTop, {kPlaqueWidth - 20, 90}, {0, -55}, "0",
                        72, kInk);
  // The best score to beat, small under the score.
  Text& hudBest = UiLabel(&plaque.gameObject(), "HudBestScore", kBottom, {kPlaqueWidth - 20, 56},
                          {0, 40}, "Best 0", kSmallestText, kInk, false);

  // Continues from the plaque's centre: with the same numbers, 330 + 150 + 10 + 75 = 565.
  const float nextX = plaqueX + kPlaqueWidth / 2 + kHudGap + kHudButton / 2;
  Image& nextBox = UiImage(&area, "NextFruitBox", kBottomLeft, {kHudButton, kHudButton},
                           {nextX, kHudRowY}, UiSprite("button_round"));
  nextBox.raycastTarget = false;
  UiLabel(&nextBox.gameObject(), "NextFruitLabel", kTop, {kHudButton, 50}, {0, -32}, "Next",
          kSmallestText, kInk);
  Image& nextFruit =
      UiImage(&nextBox.gameObject(), "NextFruit", kBottom, {92, 92}, {0, 64}, nullptr);
  nextFruit.raycastTarget = false;
  // An image without a sprite still fills its rectangle with colour, as the dimmed screens do, so
  // this one stays disabled while it has no picture.
  nextFruit.setEnabled(false);

  // Measured leftwards from the right edge, hence the minus signs. With margin 20, buttons 150 and
  // gap 10, pause sits at -255 and the ladder at -95: 160 apart, one button and one gap.
  Button& pause =
      MakeButton(&area, "PauseButton", kBottomRight, {kHudButton, kHudButton},
                 {-(kHudMargin + kHudButton * 1.5f + kHudGap), kHudRowY}, "button_round", "II", 72);
  Button& ladder = MakeButton(&area, "LadderButton", kBottomRight, {kHudButton, kHudButton},
                              {-(kHudMargin + kHudButton / 2), kHudRowY}, "button_ladder", "");
  Text& ladderCount = Badge(ladder.gameObject(), "LadderMarker", "1");
  inGame._hammerCount = RefTo(&hammerCount);
  inGame._hammerCheck = RefTo(&hammerCheck);
  // Badge returns the label, whose parent is the disc. The reference is to the disc, so hiding it
  // would hide the number as well.
  inGame._ladderSelect = ladderCount.transform().parent()->ref();
  inGame._ladderCount = RefTo(&ladderCount);
  inGame._bestScore = RefTo(&hudBest);
  inGame._nextFruit = RefTo(&nextFruit);
  out.hammerButton = &hammer;
  out.ladderButton = &ladder;
  out.pauseButton = &pause;

  // The chain: every kind, smallest to largest, in the strip above the waiting fruit.
  GameObject& chain = UiElement(&area, "Chain", kTop, {kHudWidth - 2 * kHudMargin, kChainIcon},
                                {0, -kChainIcon / 2 - 6});
  {
    const int kinds = kChainKinds;
    // The total width is needed first, because the icons differ in size and the row must be
    // centred. There is one gap fewer than there are icons.
    float width = 0;
    for (int k = 1; k <= kinds; ++k) width += ChainIconSize(k) + (k > 1 ? kChainGap : 0);
    // From here x is the left edge of the next icon. Icons of 40, 50 and 60 with gaps of 10 make a
    // width of 170, so x starts at -85 and the centres fall at -65, -10 and 55.
    float x = -width / 2;
    for (int k = 1; k <= kinds; ++k) {
      const float size = ChainIconSize(k);
      // Kinds are numbered from 1, both for the size and for the sprite.
      Image& icon = UiImage(&chain, "Chain" + std::to_string(k), kCenter, {size, size},
                            {x + size / 2, 0}, SpriteIndex::GetSpriteOfNumber(k));
      icon.raycastTarget = false;
      x += size + kChainGap;
    }
  }

  // The danger timer, moved beside the line by the line's display.
  Text& timer = UiLabel(&area, "DangerTimer", kBottom, {220, 70}, {kHudWidth / 2 - 140, 0}, "", 56,
                        {0.85f, 0.1f, 0.1f, 1});
  timer.setEnabled(false);
  out.dangerTimer = &timer;

  // End screen, drawn over the HUD.
  GameObject& end = MakeScreen(canvasObject, "EndGame", true);
  auto& endGame = end.AddComponent<EndGame>();
  Image& endPanel =
      UiImage(&PlayArea(end), "Panel", kCenter, {900, 1100}, {0, 0}, UiSprite("panel"));
  GameObject& panel = endPanel.gameObject();
  UiLabel(&panel, "GameOver", kTop, {800, 150}, {0, -170}, "Game Over", 96, kInk);
  // Three items share this row of the 900-wide panel without touching: the best score spans 25 to
  // 245, the final score 250 to 650 and the rosette 665 to 885. Widening one means moving its
  // neighbours.
  Text& finalScore = UiLabel(&panel, "FinalScore", kTop, {400, 200}, {0, -350}, "0", 130, kInk);
  // The best score beside the final score, on the side opposite the new-record rosette.
  Text& bestScore =
      UiLabel(&panel, "BestScore", kTopLeft, {220, 120}, {135, -360}, "Best 0", 44, kInk, false);
  // Centred 50 above the panel's top edge, the ribbon reaches 170 above it and 70 below. The "Game
  // Over" label starts 95 below, so the two stay clear of each other.
  Image& ribbon =
      UiImage(&panel, "Congrats", kTop, {900, 240}, {0, 50}, UiSprite("congrats_ribbon"));
  ribbon.raycastTarget = false;
  UiLabel(&ribbon.gameObject(), "CongratsLabel", kCenter, {660, 140}, {0, 20}, "Congratulations!",
          56);
  // The rosette sits beside the final score, inside the panel on every screen shape.
  Image& record =
      UiImage(&panel, "NewRecord", kTopRight, {220, 220}, {-125, -370}, UiSprite("new_record"));
  record.raycastTarget = false;
  UiLabel(&record.gameObject(), "NewRecordLabel", kCenter, {190, 120}, {0, 0}, "NEW\nBEST", 44);
  Image& frame =
      UiImage(&panel, "ScoreBar", kCenter, {840, 84}, {0, -20}, UiSprite("scorebar_frame"));
  frame.raycastTarget = false;
  // The fill is 24 units smaller than its frame each way, which leaves a 12-unit border all round.
  Image& fill = UiImage(&frame.gameObject(), "ScoreBarFill", kCenter, {816, 60}, {0, 0},
                        UiSprite("scorebar_fill"));
  fill.type = Image::Type::Filled;
  fill.fillMethod = Image::FillMethod::Horizontal;
  // The fill amount is a share of the width: 0 shows nothing, 0.5 shows the left 408 of 816 units.
  fill.fillAmount = 0;
  fill.raycastTarget = false;
  auto& bar = fill.gameObject().AddComponent<BarFill>();
  // Both markers start at the bar's empty end: -408 is half of the fill's 816 width, and 30 is
  // half its height, so its top edge. Change the fill's size and these must follow.
  Image& blue = UiImage(&fill.gameObject(), "BlueMarker", kCenter, {56, 80}, {-408, 30},
                        UiSprite("marker_blue"));
  Image& gold = UiImage(&fill.gameObject(), "GoldMarker", kCenter, {56, 80}, {-408, 30},
                        UiSprite("marker_gold"));
  for (Image* marker : {&blue, &gold}) {
    marker->raycastTarget = false;
    // With the pivot at the bottom centre, a marker's position names its foot, so it stands on the
    // bar instead of being centred on its top edge.
    marker->rectTransform().pivot = {0.5f, 0};
  }
  bar.blueBar = RefTo(&blue.rectTransform());
  bar.goldBar = RefTo(&gold.rectTransform());
  Button& restart =
      MakeButton(&panel, "RestartButton", kBottom, {520, 200}, {0, 160}, "button_start", "");
  endGame.finalScore = RefTo(&finalScore);
  endGame.bestScore = RefTo(&bestScore);
  // The ribbon and the rosette are passed as whole game objects, so their labels are shown or
  // hidden with them.
  endGame.congrats = ribbon.gameObject().ref();
  endGame.newRecord = record.gameObject().ref();
  endGame.barFill = RefTo(&bar);
  out.restartButton = &restart;

  // Pause panel, over everything: resume, restart and the sound switches.
  GameObject& paused = MakeScreen(canvasObject, "PauseMenu", true);
  Image& pausePanel =
      UiImage(&PlayArea(paused), "Panel", kCenter, {800, 1100}, {0, 0}, UiSprite("panel"));
  UiLabel(&pausePanel.gameObject(), "PauseTitle", kTop, {700, 150}, {0, -150}, "Paused", 96, kInk);
  Button& resume = MakeButton(&pausePanel.gameObject(), "ResumeButton", kCenter, {460, 180},
                              {0, 200}, "button", "Resume");
  Button& restartNow = MakeButton(&pausePanel.gameObject(), "PauseRestartButton", kCenter,
                                  {460, 180}, {0, 0}, "button", "Restart");
  BuildSoundToggles(canvasObject, pausePanel.gameObject());
  // Only the pause panel is switched off here; the other screens are left active.
  paused.SetActive(false);

  // The screen switcher and the buttons' handlers.
  auto& gameUi = canvasObject.AddComponent<GameUI>();
  gameUi.startMenuUI = RefTo(&startMenu);
  gameUi.inGameUI = RefTo(&inGame);
  gameUi.endGameUI = RefTo(&endGame);
  gameUi.score = RefTo(&score);
  gameUi.pauseMenu = paused.ref();
  // The handlers outlive this function, so each captures its own copy of this Ref and not the
  // local variable.
  Ref<GameUI> handlers = RefTo(&gameUi);
  startButton.onClick.AddListener([handlers] { handlers->StartGame(true); });
  // The end screen's button begins a new game exactly as the start button does.
  restart.onClick.AddListener([handlers] { handlers->StartGame(true); });
  hammer.onClick.AddListener([handlers] { handlers->Hammer(); });
  ladder.onClick.AddListener([handlers] { handlers->Ladder(); });
  pause.onClick.AddListener([handlers] { handlers->TogglePause(); });
  resume.onClick.AddListener([handlers] { handlers->Resume(); });
  // Unlike the end screen's button, this one is pressed in a paused game and goes through Restart.
  restartNow.onClick.AddListener([handlers] { handlers->Restart(); });
  out.gameUi = &gameUi;
  return out;
}

} // namespace scenes
