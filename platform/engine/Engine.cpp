/*
 * Runs the scene: objects are adopted here, and their components are woken, started, updated and
 * finally torn down. Objects made during an open build stay asleep until the outermost EndBuild,
 * which passes their components through OnAttached and on to the queue RunStarts works from.
 * Destroy only queues a target; EndOfFrame tears it down and then sweeps the lists, so the raw
 * pointers gathered for a frame's updates stay valid while they are used. Scene loads requested
 * during a frame wait for the same point.
 */
#include "platform/engine/Engine.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <typeinfo>

#include "platform/engine/Log.h"

namespace platform {
namespace {
Engine* g_current = nullptr;
std::map<std::string, std::function<void()>>& SceneRegistry() {
  // Built on first use, so a scene registered during static initialisation of another source file
  // finds the map constructed.
  static std::map<std::string, std::function<void()>> registry;
  return registry;
}
double WallSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

Engine::Engine() {
  g_current = this;
  realStart_ = WallSeconds();
}

Engine::~Engine() {
  for (auto& m : modules_) m->OnShutdown();
  // Tear down objects while the modules still exist, so they can let go of their resources.
  for (auto& o : objects_)
    if (!o->IsDestroyed()) DestroyObjectNow(*o);
  objects_.clear();
  pendingStart_.clear();
  registry_.Clear();
  SceneChanged();
  moduleSlots_.clear();
  modules_.clear();
  // A later engine may have taken over as the current one; its registration is left alone.
  if (g_current == this) g_current = nullptr;
}

Engine& Engine::Current() {
  if (!g_current) throw std::logic_error("no engine is running");
  return *g_current;
}
Engine* Engine::TryCurrent() { return g_current; }

double Engine::realtimeSinceStartup() const {
  return simulatedRealtime ? unscaledTime : WallSeconds() - realStart_;
}

void Engine::ReportException(const Component& c, const char* hook, const char* what) {
  std::string owner = c.gameObject_ ? c.gameObject_->name : std::string("?");
  Log::Error(std::string("Exception in ") + hook + " on '" + owner + "': " + what);
}

// ---- objects ----

GameObject& Engine::CreateObject(std::string name) {
  auto o = std::make_shared<GameObject>(std::move(name));
  GameObject& ref = *o;
  Adopt(std::move(o));
  return ref;
}

void Engine::Adopt(std::shared_ptr<GameObject> o) {
  o->engine_ = this;
  // A sleeping object makes OnAttached return early, so components added during the build run no
  // hooks until EndBuild wakes the object.
  if (buildDepth_ > 0) {
    o->awake_ = false;
    unbuilt_.push_back(o);
  } else {
    o->awake_ = true;
  }
  objects_.push_back(std::move(o));
}

void Engine::BeginBuild() { ++buildDepth_; }

void Engine::EndBuild() {
  if (buildDepth_ == 0 || --buildDepth_ > 0) return;
  // Objects come alive in the order they were made; an Awake may make more.
  for (size_t i = 0; i < unbuilt_.size(); ++i) {
    // A copy of the pointer, because an Awake that instantiates a prefab runs a nested EndBuild,
    // which wakes the rest of this list and clears it under the loop. Wake skips components
    // already awoken, so the overlap repeats no Awake.
    auto o = unbuilt_[i];
    if (o->IsDestroyed()) continue;
    o->Wake();
  }
  unbuilt_.clear();
}

void Engine::Register(Component& c) {
  registry_.Add(c);
  // Makes ComponentOn drop the lookups it remembered for this object, including a remembered
  // "none".
  ++c.gameObject_->componentsVersion_;
  SceneChanged();
}

void Engine::OnAttached(Component& c) {
  GameObject& o = *c.gameObject_;
  // Not lost, only postponed: Wake or the object's first activation calls this again.
  if (!o.awake_ || !o.activeInHierarchy_) return;
  // Set before the hook, so a nested wake or a reactivation during Awake doesn't run Awake a
  // second time.
  c.awoken_ = true;
  Guard(c, "Awake", [&] { c.Awake(); });
  if (c.IsDestroyed() || c.destroyPending_) return;
  if (c.enabled_ && o.activeInHierarchy_) {
    c.enabledCalled_ = true;
    Guard(c, "OnEnable", [&] { c.OnEnable(); });
  }
  // Queued even when disabled; RunStarts holds it back until it is active and enabled.
  pendingStart_.push_back(std::static_pointer_cast<Component>(c.shared_from_this()));
}

GameObject& Engine::Instantiate(const Prefab& prefab, Vector3 position, float rotation) {
  BeginBuild();
  GameObject* made = nullptr;
  try {
    GameObject& o = CreateObject(prefab.name + "(Clone)");
    made = &o;
    o.transform().setPosition(position);
    o.transform().setRotation(rotation);
    if (prefab.build) prefab.build(o);
    // The placement is set before the build so its code can read it, and again here so that the
    // caller's values win if the build moved the root.
    o.transform().setPosition(position);
    o.transform().setRotation(rotation);
  } catch (...) {
    // Closes the build on failure too. Otherwise the depth would stay above zero and later objects
    // would never wake.
    EndBuild();
    throw;
  }
  EndBuild();
  return *made;
}

// On duplicate names the object made first wins, since the list keeps creation order.
GameObject* Engine::Find(const std::string& name) const {
  for (auto& o : objects_)
    if (!o->IsDestroyed() && o->activeInHierarchy() && o->name == name) return o.get();
  return nullptr;
}

void Engine::Destroy(Object& target, float delay) {
  if (target.IsDestroyed()) return;
  if (delay > 0) {
    // Due on scaled time: at time 10 a delay of 2 gives 12, and a time scale of 0 holds it off.
    // The weak reference lets the target go earlier by another route.
    delayedDestroy_.push_back({target.weak_from_this(), time + delay});
    return;
  }
  if (target.destroyPending_) return;
  // From here ComponentOn passes over a component marked this way, although its hooks still run
  // until the end of the frame. The mark also makes repeated requests harmless.
  target.destroyPending_ = true;
  pendingDestroy_.push_back(target.weak_from_this());
}

void Engine::DestroyImmediate(Object& target) { DestroyNow(target); }

void Engine::DontDestroyOnLoad(GameObject& object) {
  // The flag goes on the root because DoLoadScene tests only roots; children live or die with
  // their parent.
  GameObject* root = &object;
  while (root->transform().parent()) root = root->transform().parent();
  root->dontDestroyOnLoad_ = true;
}

void Engine::DestroyNow(Object& target) {
  if (target.IsDestroyed()) return;
  if (auto* o = dynamic_cast<GameObject*>(&target))
    DestroyObjectNow(*o);
  else if (auto* c = dynamic_cast<Component*>(&target))
    DestroyComponentNow(*c);
}

void Engine::DestroyComponentNow(Component& c) { TearDown(c); }

void Engine::DestroyObjectNow(GameObject& o) {
  if (o.destroyed_) return;
  // Holds the object alive until this function returns, whatever its hooks release.
  auto keep = o.shared_from_this();
  o.destroyed_ = true; // the object reads as none from here on, also to its own OnDestroy
  sweepPending_ = true;
  // A copy, because each child detaches itself from this object at the end of its own teardown.
  auto children = o.transform_.children_;
  for (GameObject* child : children) DestroyObjectNow(*child);
  // By index, since a hook may attach another component and grow the list; that one is then torn
  // down as well.
  for (size_t i = 0; i < o.components_.size(); ++i) {
    auto c = o.components_[i];
    TearDown(*c);
  }
  o.transform_.SetParent(nullptr);
}

// The one way a component leaves, alone or with its object: OnDisable, OnDestroy, its tasks
// and calls, the modules, and only then the destroyed flag, so that in its own hooks the
// component still reads as itself (RefTo(this) holds). A hook that destroys it again, or its
// object, finds the teardown under way and leaves it to run once.
void Engine::TearDown(Component& c) {
  if (c.destroyed_ || c.tearingDown_) return;
  c.tearingDown_ = true;
  GameObject& o = *c.gameObject_;
  // OnDisable is owed only where OnEnable ran and has not been answered yet, just as OnDestroy
  // below is owed only after Awake.
  if (c.enabledCalled_ && c.enabled_ && o.activeInHierarchy_) {
    c.enabledCalled_ = false;
    Guard(c, "OnDisable", [&] { c.OnDisable(); });
  }
  if (c.awoken_) Guard(c, "OnDestroy", [&] { c.OnDestroy(); });
  // After the hooks, so tasks and calls started inside OnDisable or OnDestroy are ended too.
  tasks_.StopAllOf(&c);
  calls_.Forget(&c);
  for (auto& m : modules_) m->OnComponentRemoved(c);
  c.destroyed_ = true;
  sweepPending_ = true;
  registry_.Remove(c);
  ++o.componentsVersion_;
  SceneChanged();
}

void Engine::EndOfFrame() {
  // Destruction may destroy more (OnDestroy of one object destroying another): drain it all.
  for (int round = 0; round < 16; ++round) {
    for (size_t i = 0; i < delayedDestroy_.size();) {
      if (delayedDestroy_[i].due <= time + 1e-9) {
        if (auto t = delayedDestroy_[i].target.lock()) pendingDestroy_.push_back(t);
        delayedDestroy_.erase(delayedDestroy_.begin() + static_cast<long>(i));
      } else {
        ++i;
      }
    }
    if (pendingDestroy_.empty()) break;
    // Moved out so that Destroy calls made by the hooks collect in an empty list for the next
    // round instead of changing the one being walked.
    auto batch = std::move(pendingDestroy_);
    pendingDestroy_.clear();
    for (auto& w : batch)
      if (auto t = w.lock()) DestroyNow(*t);
  }
  if (sweepPending_) {
    sweepPending_ = false;
    for (auto& o : objects_)
      std::erase_if(o->components_,
                    [](const std::shared_ptr<Component>& c) { return c->destroyed_; });
    std::erase_if(objects_, [](const std::shared_ptr<GameObject>& o) { return o->destroyed_; });
  }
  if (!pendingScene_.empty()) {
    // Taken and cleared before loading: a hook of the new scene may request another scene, and
    // that request must survive until the next end of frame.
    std::string path = std::move(pendingScene_);
    pendingScene_.clear();
    DoLoadScene(path);
  }
}

// ---- frame ----

void Engine::RunStarts() {
  // Components queued by a Start go into a fresh list and wait for the next RunStarts call.
  auto batch = std::move(pendingStart_);
  pendingStart_.clear();
  std::vector<std::shared_ptr<Component>> later;
  for (auto& c : batch) {
    // A component can be queued more than once when its object is hidden and shown before
    // starting; the started flag lets only the first entry through.
    if (c->destroyed_ || c->started_) continue;
    if (!c->isActiveAndEnabled()) {
      later.push_back(c);
      continue;
    }
    c->started_ = true;
    Guard(*c, "Start", [&] { c->Start(); });
  }
  for (auto& c : later) pendingStart_.push_back(std::move(c));
}

void Engine::RefreshUpdaters() {
  // Objects come without components, and every component registered or torn down changes the
  // version.
  if (updatersVersion_ == sceneVersion_) return;
  updatersVersion_ = sceneVersion_;
  for (auto& list : updaters_) list.clear();
  for (const auto& o : objects_) {
    if (o->destroyed_) continue;
    for (const auto& c : o->components_) {
      if (c->destroyed_) continue;
      if (!c->noUpdate_) updaters_[0].push_back(c.get());
      if (!c->noLateUpdate_) updaters_[1].push_back(c.get());
    }
  }
}

void Engine::RunUpdates(bool late) {
  // Made before the loop and left alone during it: what the hooks create waits for the next frame
  // (it has not started yet anyway), and what they destroy is freed only at the end of the frame.
  RefreshUpdaters();
  const std::vector<Component*>& list = updaters_[late ? 1 : 0];
  for (Component* c : list) {
    if (c->destroyed_ || !c->enabled_ || !c->started_) continue;
    // The default hook sets this flag without changing the scene version, so the list can still
    // hold components that have opted out.
    if (late ? c->noLateUpdate_ : c->noUpdate_) continue;
    const GameObject* o = c->gameObject_;
    if (o->destroyed_ || !o->activeInHierarchy_ || !o->awake_) continue;
    if (late)
      Guard(*c, "LateUpdate", [c] { c->LateUpdate(); });
    else
      Guard(*c, "Update", [c] { c->Update(); });
  }
}

bool Engine::inBackground() const {
  for (auto& m : modules_)
    if (m->InBackground()) return true;
  return false;
}

void Engine::Frame(float unscaledDelta) {
  inFrame_ = true;
  for (auto& m : modules_) m->PumpEvents();
  // As a phone's system does with a backgrounded app: no frames until it is shown again.
  if (inBackground()) {
    // Destructions and scene loads requested by the event handlers are still carried out, although
    // the clock stands still.
    EndOfFrame();
    inFrame_ = false;
    return;
  }
  ++frameCount;
  unscaledDeltaTime = unscaledDelta;
  // After a stall of 1 s, game time moves at most 1/3 s at the default limit, while unscaled time
  // takes the full second.
  float clamped = std::min(unscaledDelta, maximumDeltaTime);
  deltaTime = clamped * timeScale;
  time += deltaTime;
  unscaledTime += unscaledDelta;

  for (auto& m : modules_) m->BeginFrame();

  fixedAccumulator_ += deltaTime;
  int steps = 0;
  // With steps of 0.02, a delta of 0.05 on an empty accumulator runs two steps and leaves 0.01, so
  // alpha is 0.5. The small tolerance keeps rounding from postponing a step that is due; it can
  // leave the accumulator just below zero, which is corrected below.
  while (fixedAccumulator_ + 1e-7 >= fixedDeltaTime && steps < 16) {
    fixedAccumulator_ -= fixedDeltaTime;
    ++steps;
    for (auto& m : modules_) m->FixedStep(fixedDeltaTime);
  }
  // Drops the backlog so a slow frame doesn't burden the next one. A delta of 1/3 s asks for 16.67
  // steps of 0.02: 16 run and about 0.013 s is discarded.
  if (steps == 16) fixedAccumulator_ = 0;
  if (fixedAccumulator_ < 0) fixedAccumulator_ = 0;
  float alpha = static_cast<float>(fixedAccumulator_ / fixedDeltaTime);
  for (auto& m : modules_) m->AfterFixedSteps(alpha);

  for (auto& m : modules_) m->DeliverPointerEvents();
  RunStarts();
  RunUpdates(false);
  tasks_.ResumeDue(frameCount, time, realtimeSinceStartup());
  calls_.RunDue(time);
  RunUpdates(true);
  EndOfFrame();
  // What was made during the frame starts before it is first simulated or drawn.
  RunStarts();
  inFrame_ = false;
  for (auto& m : modules_) m->Draw();
}

// ---- scenes ----

void Engine::RegisterScene(const std::string& path, std::function<void()> build) {
  SceneRegistry()[path] = std::move(build);
}

bool Engine::IsSceneRegistered(const std::string& path) { return SceneRegistry().count(path) > 0; }

void Engine::LoadScene(const std::string& path) {
  // Checked before deferring, so an unknown path throws at the caller and not at the end of the
  // frame.
  if (!IsSceneRegistered(path))
    throw std::runtime_error("Scene '" + path +
                             "' couldn't be loaded because it is not registered in this build");
  if (inFrame_)
    pendingScene_ = path;
  else
    DoLoadScene(path);
}

void Engine::DoLoadScene(const std::string& path) {
  for (auto& o : objects_)
    if (!o->destroyed_ && !o->dontDestroyOnLoad_ && !o->transform_.parent_) DestroyObjectNow(*o);
  std::erase_if(objects_, [](const std::shared_ptr<GameObject>& o) { return o->destroyed_; });
  activeScene_ = path;
  // A copy, so a build that registers its own path again doesn't replace the function while it is
  // running.
  auto build = SceneRegistry()[path];
  BeginBuild();
  try {
    build();
  } catch (...) {
    EndBuild();
    throw;
  }
  EndBuild();
}

// ---- app events ----

void Engine::RaisePause(bool paused) {
  // The count is fixed up front: objects created by the handlers don't receive this event.
  const size_t n = objects_.size();
  for (size_t i = 0; i < n; ++i) {
    auto o = objects_[i];
    if (o->destroyed_ || !o->activeInHierarchy_) continue;
    for (size_t j = 0; j < o->components_.size(); ++j) {
      auto c = o->components_[j];
      if (!c->destroyed_ && c->awoken_)
        Guard(*c, "OnApplicationPause", [&] { c->OnApplicationPause(paused); });
    }
  }
}

void Engine::RaiseQuit() {
  // Set first, so the hooks already read quitRequested() as true.
  quitRequested_ = true;
  const size_t n = objects_.size();
  for (size_t i = 0; i < n; ++i) {
    auto o = objects_[i];
    // Hidden objects are told as well, unlike in RaisePause, provided their components have
    // awoken.
    if (o->destroyed_) continue;
    for (size_t j = 0; j < o->components_.size(); ++j) {
      auto c = o->components_[j];
      if (!c->destroyed_ && c->awoken_)
        Guard(*c, "OnApplicationQuit", [&] { c->OnApplicationQuit(); });
    }
  }
}

GameObject& Instantiate(const Prefab& prefab, Vector3 position, float rotation) {
  return Engine::Current().Instantiate(prefab, position, rotation);
}
void Destroy(Object& target, float delay) { Engine::Current().Destroy(target, delay); }
void DontDestroyOnLoad(GameObject& object) { Engine::Current().DontDestroyOnLoad(object); }

} // namespace platform
