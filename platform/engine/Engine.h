#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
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
    return ref;
  }
  template <class M> M* GetModule() const {
    for (auto& m : modules_)
      if (auto p = dynamic_cast<M*>(m.get())) return p;
    return nullptr;
  }

  // Objects.
  GameObject& CreateObject(std::string name);
  GameObject& Instantiate(const Prefab& prefab, Vector3 position, float rotation = 0);
  void Destroy(Object& target, float delay = 0);
  void DestroyImmediate(Object& target);
  void DontDestroyOnLoad(GameObject& object);
  const std::vector<std::shared_ptr<GameObject>>& objects() const { return objects_; }
  template <class T> std::vector<T*> FindObjectsOfType() const {
    std::vector<T*> out;
    for (auto& o : objects_) {
      if (o->IsDestroyed() || !o->activeInHierarchy()) continue;
      for (auto& c : o->components())
        if (auto p = dynamic_cast<T*>(c.get()); p && !c->IsDestroyed()) out.push_back(p);
    }
    return out;
  }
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
  void OnAttached(Component& c);
  void RunStarts();
  void RunUpdates(bool late);
  void EndOfFrame();
  void DestroyNow(Object& target);
  void DestroyObjectNow(GameObject& object);
  void DestroyComponentNow(Component& component);
  void TearDown(Component& component);
  void DoLoadScene(const std::string& path);

  std::vector<std::unique_ptr<EngineModule>> modules_;
  std::vector<std::shared_ptr<GameObject>> objects_;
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
