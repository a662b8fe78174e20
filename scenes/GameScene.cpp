// The game scene: camera, bowl, danger zone, dropper with its templates, sound manager, the kit's
// objects and the screens (GameSceneUi.cpp).
#include <filesystem>
#include <system_error>

#include "Tulvex/GameEvent/FrameRate/ApplicationGraph.h"
#include "Tulvex/Tulvex.h"
#include "game/AimGuide.h"
#include "game/AudioManager.h"
#include "game/DangerLine.h"
#include "game/DangerTick.h"
#include "game/DeathZone.h"
#include "game/GBowl.h"
#include "game/GFMarge.h"
#include "game/GFruit.h"
#include "game/GFruitCreator.h"
#include "game/GameKeys.h"
#include "game/GameManager.h"
#include "game/GameUI.h"
#include "game/HandeTouch.h"
#include "game/PlayAreaSides.h"
#include "game/SoundCues.h"
#include "platform/audio/AudioClip.h"
#include "platform/physics2d/BoxCollider2D.h"
#include "platform/physics2d/CircleCollider2D.h"
#include "platform/physics2d/EdgeCollider2D.h"
#include "platform/physics2d/LayerMask.h"
#include "platform/physics2d/Physics2DModule.h"
#include "platform/physics2d/Rigidbody2D.h"
#include "platform/render/Camera.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Resources.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "scenes/GameSceneUi.h"
#include "scenes/GameSceneValues.h"
#include "scenes/GameValueTable.h"
#include "scenes/SceneCatalogue.h"
#include "scenes/UiBuilder.h"
#include "scenes/ViewFitter.h"

namespace scenes {

using namespace platform;
using namespace game;
// The designer's constants; the scene reads them through V(), which holds --set's changes.
namespace v = game_values;

namespace {

// What the designer set, with any changes the run was given.
const GameValues& V() { return CurrentGameValues(); }

constexpr int kFruitLayer = 8;

SpriteRenderer& Picture(GameObject& o, const std::string& sprite, int order) {
  auto& r = o.AddComponent<SpriteRenderer>();
  r.sprite = UiSprite(sprite);
  r.sortingOrder = order;
  return r;
}

Prefab FruitTemplate() {
  return {"Fruit", [](GameObject& o) {
            o.setLayer(kFruitLayer);
            auto& sprite = o.AddComponent<SpriteRenderer>();
            sprite.sortingOrder = 10;
            auto& body = o.AddComponent<Rigidbody2D>();
            body.setLinearDrag(V().fruitLinearDrag);
            body.setAngularDrag(V().fruitAngularDrag);
            auto& circle = o.AddComponent<CircleCollider2D>();
            circle.setSharedMaterial({V().fruitFriction, V().fruitBounciness});
            // One mass for every kind: a big fruit weighing many times a small one crushes it
            // into the fruits below, whatever the solver does.
            body.setUseAutoMass(false);
            body.setMass(V().fruitMass);
            auto& fruit = o.AddComponent<GFruit>();
            fruit._spriteR = RefTo(&sprite);
            fruit.collider = RefTo(&circle);
            fruit._starScale = {V().fruitStartScale, V().fruitStartScale, 1};
            fruit.popOvershoot = V().fruitPopOvershoot;
            fruit.growRoomShare = V().growthRoomShare;
            fruit.growRoomMost = V().growthRoomMost;
            fruit.growCrowdedPace = V().growthCrowdedPace;
            auto& merge = o.AddComponent<GFMarge>();
            merge.gfruit = RefTo(&fruit);
            merge.margeDuration = V().margeDuration;
            merge.updateDuration = V().updateDuration;
            merge.touchGap = V().mergeTouchGap;
          }};
}

Prefab SplashTemplate() {
  return {"Splash", [](GameObject& o) { o.AddComponent<SpriteRenderer>().sortingOrder = 9; }};
}

// The clip of `sound` from "Audio/<file>.wav". Where the sounds may arrive later, a missing one
// stays silent until the sound manager reads it (AudioManager::LoadArrivedClips).
void GiveClip(Sound& sound, const std::string& file) {
  const std::string path = (Resources::Root() / "Audio" / (file + ".wav")).string();
  if (Resources::SoundsArriveLater()) {
    sound.clipFile = path;
    std::error_code missing;
    if (!std::filesystem::is_regular_file(path, missing)) return;
  }
  sound.clip = AudioClip::Load(path);
}

// The short effects of dropping, merging, the hammer, the danger zone and a new best. Bursts
// (merges, drops, smashes) overlap rather than restart each other.
void AddFeedbackSounds(AudioManager& audio) {
  struct Effect {
    const std::string& name;
    float volume;
    float pitchVariance;
    bool overlap;
  };
  const Effect effects[] = {
      {SoundCues::DROP, V().dropVolume, 0.08f, true},
      {SoundCues::MERGE, V().mergeVolume, 0.02f, true}, // small, so the run stays a scale
      {SoundCues::HAMMER, V().hammerVolume, 0.06f, true},
      {SoundCues::DANGER_TICK, V().dangerTickVolume, 0, false},
      {SoundCues::NEW_BEST, V().newBestVolume, 0, false},
  };
  for (const Effect& e : effects) {
    Sound s;
    s.name = e.name;
    GiveClip(s, e.name);
    s.volume = e.volume;
    s.pitchVariance = e.pitchVariance;
    s.overlap = e.overlap;
    audio.sounds.push_back(s);
  }
}

} // namespace

tulvex::ApplicationGraph& StartGameKit() {
  // Started as any game starts it, in this game's data folder; the game manager switches the
  // statistics on at its start-up.
  tulvex::Options options;
  options.appId = kGameAppId;
  options.appVersion = FRUITMERGE_VERSION;
  options.dataFolder = DataFolder::persistentDataPath();
  options.loop = tulvex::Loop::CurrentEngine;
  options.startStatistics = false;
  return *tulvex::Start(options).graph();
}

void BuildGameScene() { BuildGameSceneWith(StartGameKit); }

void BuildGameSceneWith(const std::function<tulvex::ApplicationGraph&()>& startKit) {
  // Solid fruit: equal masses, sub-steps and enough position iterations keep small fruits from
  // sinking into big ones and push neighbours aside as an upgraded fruit grows back.
  PhysicsSolver solver;
  solver.velocityIterations = V().velocityIterations;
  solver.positionIterations = V().positionIterations;
  solver.subSteps = V().physicsSubSteps;
  solver.rollingResistance = V().fruitRollingResistance;
  solver.deepPositionIterations = V().deepPositionIterations;
  solver.deepOverlapShare = V().deepOverlapShare;
  solver.maxSlowCorrection = V().maxSlowCorrection;
  Physics2DModule::Require().SetSolver(solver);
  LayerMask::SetLayerName(kFruitLayer, "Fruit");

  GameObject& cameraObject = GameObject::Create("Main Camera");
  auto& camera = cameraObject.AddComponent<Camera>();
  camera.orthographicSize = V().cameraOrthographicSize;
  camera.setTaggedMain(true);
  camera.backgroundColor = {0.98f, 0.91f, 0.78f, 1};

  GameObject& background = GameObject::Create("Background");
  Picture(background, "background", -100);
  background.AddComponent<ViewFitter>();

  // The bowl: walls along the screen's edges (placed by GBowl), the floor picture standing on the
  // bottom edge with a collider of its own so fruits rest on top of it.
  GameObject& floor = GameObject::Create("Floor");
  Picture(floor, "floor", 20);
  auto& floorBox = floor.AddComponent<BoxCollider2D>();
  floorBox.setSize({10, 1.2f});
  floorBox.setSharedMaterial({V().floorFriction, 0});

  GameObject& bowlObject = GameObject::Create("Bowl");
  auto& walls = bowlObject.AddComponent<EdgeCollider2D>();
  walls.setSharedMaterial({V().wallFriction, 0});
  auto& bowl = bowlObject.AddComponent<GBowl>();
  bowl.floor = floor.ref();

  // The danger zone: a thin trigger band across the bowl, with its line and the line's animation.
  GameObject& zoneObject = GameObject::Create("DeathZone");
  auto& band = zoneObject.AddComponent<BoxCollider2D>();
  band.setTrigger(true);
  band.setSize({40, V().dangerBandHeight});
  auto& zone = zoneObject.AddComponent<DeathZone>();
  zone.maxDuration = V().maxDuration;
  GameObject& line = GameObject::Create("DangerLine");
  line.transform().SetParent(&zoneObject);
  Picture(line, "danger_line", 30);
  auto& animator = line.AddComponent<Animator>();
  animator.AddAlphaPulse("update", 0.4f, 0.15f);
  animator.AddScalePulse("update", 0.4f, 0.25f);
  zone.lineZone = line.ref();
  zoneObject.AddComponent<DangerTick>().zone = RefTo(&zone);
  bowl.deathZone = RefTo(&zone);

  // The kit: event sender, time tracker, frame-rate monitor and the graph that switches them on.
  tulvex::ApplicationGraph& graph = startKit();

  // Sounds.
  GameObject& soundObject = GameObject::Create("AudioManager");
  auto& audio = soundObject.AddComponent<AudioManager>();
  Sound music;
  music.name = "Background";
  GiveClip(music, "Background");
  music.volume = V().musicVolume;
  music.volumeVariance = 0;
  music.pitchVariance = 0;
  music.loop = true;
  music.music = true;
  audio.sounds.push_back(music);
  Sound jingle;
  jingle.name = "maxUpgradeFruit";
  GiveClip(jingle, "maxUpgradeFruit");
  jingle.volume = V().jingleVolume;
  audio.sounds.push_back(jingle);
  AddFeedbackSounds(audio);

  // Screens, HUD and the touch area.
  GameSceneUi ui = BuildGameSceneUi();
  bowl.widestAspect = V().widestPlayAreaAspect;
  bowl.canvasReference = {kHudWidth, kHudHeight};
  bowl.floorReach = kHudRowReach;

  // The dropper.
  GameObject& dropperObject = GameObject::Create("GFruitCreator");
  auto& dropper = dropperObject.AddComponent<GFruitCreator>();
  dropper.bowl = RefTo(&bowl);
  dropper.touchHande = RefTo(ui.touch);
  dropper.maxFruitIndex = V().maxFruitIndex;
  dropper.maxFruitCanCreate = V().maxFruitCanCreate;
  dropper.delayToCreateFruit = V().delayToCreateFruit;
  dropper._generatorFruit = FruitTemplate();
  dropper._splashGeneratorEffect = SplashTemplate();

  // The game manager.
  GameObject& managerObject = GameObject::Create("GameManager");
  auto& manager = managerObject.AddComponent<GameManager>();
  manager.gameUi = RefTo(ui.gameUi);
  manager.gFruitCreator = RefTo(&dropper);
  manager.protoObjectsHolder = RefTo(&graph);
  manager.startDelay = V().startDelay;
  manager.endDelay = V().endDelay;
  manager.hammerCount = V().startingHammers;
  manager.ladderCount = V().startingLadders;

  // What the player sees of the line and the aim, and the keys.
  GameObject& guideLine = GameObject::Create("DangerLineGuide");
  Picture(guideLine, "danger_line", 29);
  auto& shown = guideLine.AddComponent<DangerLine>();
  shown.zone = RefTo(&zone);
  shown.timer = RefTo(ui.dangerTimer);
  GameObject& aim = GameObject::Create("AimGuide");
  SpriteRenderer& aimPicture = Picture(aim, "white", 5);
  aimPicture.color = {0.35f, 0.2f, 0.1f, 0.3f};
  auto& aimGuide = aim.AddComponent<AimGuide>();
  aimGuide.dropper = RefTo(&dropper);
  aimGuide.bowl = RefTo(&bowl);
  auto& sides = bowlObject.AddComponent<PlayAreaSides>();
  sides.bowl = RefTo(&bowl);
  for (const char* name : {"SideLeft", "SideRight"}) {
    GameObject& side = GameObject::Create(name);
    SpriteRenderer& shade = Picture(side, "white", -90);
    shade.color = {0.35f, 0.2f, 0.1f, 0.12f};
    (side.name == "SideLeft" ? sides.left : sides.right) = RefTo(&shade);
  }
  auto& keys = managerObject.AddComponent<GameKeys>();
  keys.gameUi = RefTo(ui.gameUi);
  keys.dropper = RefTo(&dropper);
  keys.aimStep = V().keyAimStep;
}

} // namespace scenes
