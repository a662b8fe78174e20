#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/EngineModule.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Prefab.h"
#include "platform/engine/RepeatingCalls.h"
#include "platform/engine/TaskScheduler.h"
#include "platform/engine/Vector.h"

namespace platform {

// The runtime: owns the scene's objects and runs the frame loop in a fixed order:
// clock, fixed physics steps, pointer events, Start, Update, tasks and repeating calls,
// LateUpdate, end-of-frame destruction and scene loads, drawing.
class Engine {
public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& Current();
  static Engine* TryCurrent();

  void Frame(float unscaledDelta);

  // Modules are owned by the engine and called in the order added.
  template <class M, class... Args> M& AddModule(Args&&... args) {
    auto m = std::make_unique<M>(std::forward<Args>(args)...);
    M& ref = *m;
    modules_.push_back(std::move(m));
    moduleSlots_.clear(); // a lookup that found nothing may find the new one
    return ref;
  }
  // Found by a per-type index; the cast runs once per module type.
  template <class M> M* GetModule() const {
    size_t slot = ComponentRegistry::SlotOf<M>();
    if (slot < moduleSlots_.size() && moduleSlots_[slot].known)
      return static_cast<M*>(moduleSlots_[slot].module);
    M* found = nullptr;
    for (auto& m : modules_)
      if ((found = dynamic_cast<M*>(m.get()))) break;
    if (slot >= moduleSlots_.size()) moduleSlots_.resize(slot + 1);
    moduleSlots_[slot] = {true, found};
    return found;
  }

  // Objects.
  GameObject& CreateObject(std::string name);
  GameObject& Instantiate(const Prefab& prefab, Vector3 position, float rotation = 0);
  void Destroy(Object& target, float delay = 0);
  void DestroyImmediate(Object& target);
  void DontDestroyOnLoad(GameObject& object);
  const std::vector<std::shared_ptr<GameObject>>& objects() const { return objects_; }
  // Live components of type T on active objects, in scene order, served from the registry.
  template <class T> std::vector<T*> FindObjectsOfType() const {
    std::vector<T*> out;
    for (const ComponentRegistry::Entry& e : registry_.Of<T>())
      if (e.component->gameObject().activeInHierarchy() && !e.component->gameObject().IsDestroyed())
        out.push_back(static_cast<T*>(e.typed));
    return out;
  }
  // What `object.GetComponent<T>()` returns, found through the registry instead of a cast on each
  // of the object's components.
  template <class T> T* ComponentOn(const GameObject& object) const {
    const size_t slot = ComponentRegistry::SlotOf<T>() + 1;
    GameObject::Found* found = object.found_;
    if (object.foundVersion_ != object.componentsVersion_) {
      object.foundVersion_ = object.componentsVersion_;
      found[0] = found[1] = {};
    }
    for (int i = 0; i < 2; ++i)
      if (found[i].slot == slot && (!found[i].component || !found[i].component->destroyPending_))
        return static_cast<T*>(found[i].typed);
    found[1] = found[0];
    found[0] = {slot, nullptr, nullptr};
    const auto& group = registry_.Of<T>();
    const ComponentRegistry::Entry* e = ComponentRegistry::FirstOn(group, object);
    if (!e) return nullptr;
    for (const auto* end = group.data() + group.size(); e != end && e->object == object.serial();
         ++e)
      if (!e->component->destroyPending_) {
        found[0].component = e->component;
        found[0].typed = e->typed;
        return static_cast<T*>(e->typed);
      }
    return nullptr;
  }
  // Changes whenever a component comes or goes, is enabled or disabled, or an object is shown,
  // hidden or moved under another: what a cache of a scene lookup is checked against. Unique
  // over the process, so a cache made in one engine never passes for another's.
  static uint64_t sceneVersion() { return sceneVersion_; }
  static void SceneChanged() { ++sceneVersion_; }
  GameObject* Find(const std::string& name) const;

  // While a build is open, new objects wait for it to close before their hooks run.
  void BeginBuild();
  void EndBuild();
  bool building() const { return buildDepth_ > 0; }

  // Scenes are registered by path and built by a function.
  static void RegisterScene(const std::string& path, std::function<void()> build);
  static bool IsSceneRegistered(const std::string& path);
  void LoadScene(const std::string& path);
  const std::string& activeScene() const { return activeScene_; }

  // App events reach every component.
  void RaisePause(bool paused);
  void RaiseQuit();
  bool quitRequested() const { return quitRequested_; }
  // A module holds the app in the background: frames advance nothing until it comes back.
  bool inBackground() const;
  void RequestQuit() { quitRequested_ = true; }

  TaskScheduler& tasks() { return tasks_; }
  RepeatingCalls& repeatingCalls() { return calls_; }

  // Clock.
  float deltaTime = 0;
  float unscaledDeltaTime = 0;
  float fixedDeltaTime = 0.02f;
  float timeScale = 1;
  float maximumDeltaTime = 1.0f / 3.0f;
  double time = 0;
  double unscaledTime = 0;
  long frameCount = 0;
  // Headless runs simulate real time from the frame deltas; a window uses the wall clock.
  bool simulatedRealtime = true;
  double realtimeSinceStartup() const;

  // Component hooks, guarded: an exception is logged and ends that call only.
  template <class F> static void Guard(const Component& c, const char* hook, F&& call) {
    try {
      call();
    } catch (const std::exception& e) {
      ReportException(c, hook, e.what());
    } catch (...) {
      ReportException(c, hook, "unknown error");
    }
  }
  static void ReportException(const Component& c, const char* hook, const char* what);

private:
  friend class GameObject;
  friend class Component;
  void Adopt(std::shared_ptr<GameObject> object);
  void Register(Component& c);
  void OnAttached(Component& c);
  void RunStarts();
  void RunUpdates(bool late);
  void RefreshUpdaters();
  void EndOfFrame();
  void DestroyNow(Object& target);
  void DestroyObjectNow(GameObject& object);
  void DestroyComponentNow(Component& component);
  void TearDown(Component& component);
  void DoLoadScene(const std::string& path);

  std::vector<std::unique_ptr<EngineModule>> modules_;
  struct ModuleSlot {
    bool known = false;
    EngineModule* module = nullptr;
  };
  mutable std::vector<ModuleSlot> moduleSlots_;
  mutable ComponentRegistry registry_; // groups are made at their first query
  static inline uint64_t sceneVersion_ = 1;
  std::vector<std::shared_ptr<GameObject>> objects_;
  // The components that may have an Update (0) or a LateUpdate (1), in scene order: remade when
  // the scene changes, so that a frame visits them without walking every object and component.
  // Their flags are still read as they are run.
  std::vector<Component*> updaters_[2];
  uint64_t updatersVersion_ = 0;
  // Something was destroyed since the last sweep of the object and component lists.
  bool sweepPending_ = false;
  std::vector<std::shared_ptr<GameObject>> unbuilt_;
  std::vector<std::shared_ptr<Component>> pendingStart_;
  std::vector<std::weak_ptr<Object>> pendingDestroy_;
  struct Delayed {
    std::weak_ptr<Object> target;
    double due;
  };
  std::vector<Delayed> delayedDestroy_;
  TaskScheduler tasks_;
  RepeatingCalls calls_;
  int buildDepth_ = 0;
  bool inFrame_ = false;
  bool quitRequested_ = false;
  std::string activeScene_;
  std::string pendingScene_;
  double fixedAccumulator_ = 0;
  double realStart_ = 0;
};

// Shorthands for game code, acting on the running engine.
GameObject& Instantiate(const Prefab& prefab, Vector3 position, float rotation = 0);
void Destroy(Object& target, float delay = 0);
void DontDestroyOnLoad(GameObject& object);
template <class T> std::vector<T*> FindObjectsOfType() {
  return Engine::Current().FindObjectsOfType<T>();
}

} // namespace platform
