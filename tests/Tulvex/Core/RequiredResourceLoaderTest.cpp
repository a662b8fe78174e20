/*
 * Checks how `RequiredResourceLoader` works through a list of resources and reports one overall
 * result to a callback. The loader's task begins on the frame after the call, loads in turn the
 * resources that need it, and gives false if one of them fails or stays unloaded.
 * `ScriptedResource` and the fixture's callback write into the same journal, so a test can compare
 * the order and the frame of each start, end and finish in one go.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Tulvex/Core/DummyRequiredResource.h"
#include "Tulvex/Core/RequiredResourceLoader.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"
#include "support/LogCapture.h"

using tulvex::IRequiredResource;
using tulvex::RequiredResourceLoader;

namespace {

// A resource whose loading takes a set number of frames and may or may not leave it loaded; it
// writes what happens, with the frame, into a shared journal.
class ScriptedResource : public IRequiredResource {
public:
  // `frames` is how long `Load` takes. With `loads` false it runs to its end but leaves the
  // resource unloaded; with `throws` true it breaks off after those frames. The journal is held by
  // reference and must outlive the resource.
  ScriptedResource(std::string name, std::vector<std::string>& journal, bool needsLoading = true,
                   int frames = 2, bool loads = true, bool throws = false)
      : name_(std::move(name)), journal_(journal), loaded_(!needsLoading), frames_(frames),
        loads_(loads), throws_(throws) {}

  bool NeedToBeLoaded() override { return !loaded_; }
  platform::Task Load(platform::Ref<platform::Text> statusText) override {
    ++loadCalls;
    Note("start");
    statusText->setText(name_ + " loading");
    for (int i = 0; i < frames_; ++i) co_await platform::NextFrame{};
    // Throwing here skips both the change of `loaded_` and the "end" note, so a broken resource
    // leaves only its start in the journal.
    if (throws_) throw std::runtime_error(name_ + " broke");
    // With `loads_` false the resource still asks to be loaded after a complete run, which is how
    // the loader can tell that it failed.
    loaded_ = loads_;
    Note("end");
  }
  int loadCalls = 0;

private:
  // An entry reads like "A.start@1": name, step and the frame on which it happened.
  void Note(const char* what) {
    journal_.push_back(name_ + "." + what + "@" + std::to_string(platform::Time::frameCount()));
  }
  std::string name_;
  std::vector<std::string>& journal_;
  bool loaded_;
  int frames_;
  bool loads_;
  bool throws_;
};

class RequiredResourceLoaderTest : public ::testing::Test {
protected:
  // The loader refuses a missing status text in its Awake, so the label has to be assigned between
  // `BeginBuild` and `EndBuild`, before Awake runs.
  RequiredResourceLoaderTest() {
    engine.BeginBuild();
    auto& labelObject = engine.CreateObject("Status");
    status = &labelObject.AddComponent<platform::Text>();
    status->setText("untouched");
    loader = &engine.CreateObject("Loader").AddComponent<RequiredResourceLoader>();
    loader->InternalStatusText = platform::RefTo(status);
    engine.EndBuild();
  }

  // The finish goes into the journal as well as the result, so its place after the last resource
  // can be checked.
  void Load(RequiredResourceLoader::RequiredResources resources) {
    loader->Load(std::move(resources), [this](bool result) {
      results.push_back(result);
      journal.push_back("finish@" + std::to_string(platform::Time::frameCount()));
    });
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Frame(1.0f / 60);
  }
  std::shared_ptr<ScriptedResource> Resource(std::string name, bool needsLoading = true,
                                             int frames = 2, bool loads = true,
                                             bool throws = false) {
    return std::make_shared<ScriptedResource>(std::move(name), journal, needsLoading, frames, loads,
                                              throws);
  }

  testsupport::LogCapture log;
  platform::Engine engine;
  platform::Text* status = nullptr;
  RequiredResourceLoader* loader = nullptr;
  std::vector<std::string> journal;
  std::vector<bool> results;
};

TEST_F(RequiredResourceLoaderTest, AnEmptyListFinishesTrueAfterOneFrame) {
  Load({});
  EXPECT_TRUE(results.empty()) << "Load returns before the task finishes";
  Frames(1);
  EXPECT_EQ(results, std::vector<bool>{true});
  // The extra frames would show a callback that is made a second time.
  Frames(3);
  EXPECT_EQ(results.size(), 1u);
}

TEST_F(RequiredResourceLoaderTest, ResourcesThatNeedNoLoadingAreNotLoaded) {
  auto a = Resource("A", false);
  auto b = Resource("B", false);
  Load({a, b});
  Frames(1);
  EXPECT_EQ(results, std::vector<bool>{true});
  EXPECT_EQ(a->loadCalls + b->loadCalls, 0);
  // The label changes only when a resource loads, so skipped ones leave its text alone.
  EXPECT_EQ(status->text(), "untouched");
}

TEST_F(RequiredResourceLoaderTest, LoadsOneAfterTheOtherInListOrder) {
  auto skipped = Resource("S", false);
  Load({Resource("A", true, 3), skipped, Resource("B", true, 2)});
  Frames(10);
  // A starts on the frame after the call and takes three frames; B starts as A ends.
  EXPECT_EQ(journal,
            (std::vector<std::string>{"A.start@1", "A.end@4", "B.start@4", "B.end@6", "finish@6"}));
  EXPECT_EQ(results, std::vector<bool>{true});
  EXPECT_EQ(status->text(), "B loading");
}

// One failure does not stop the list. A ends unloaded on frame 2, B still starts on that frame and
// loads, and only the final result turns false.
TEST_F(RequiredResourceLoaderTest, AResourceLeftUnloadedGivesFalseAfterTheRestAreLoaded) {
  auto failing = Resource("A", true, 1, /*loads=*/false);
  auto after = Resource("B", true, 1);
  Load({failing, after});
  Frames(6);
  EXPECT_EQ(journal,
            (std::vector<std::string>{"A.start@1", "A.end@2", "B.start@2", "B.end@3", "finish@3"}));
  EXPECT_EQ(results, std::vector<bool>{false});
  EXPECT_EQ(failing->loadCalls, 1) << "not tried again";
  EXPECT_FALSE(after->NeedToBeLoaded());
}

TEST_F(RequiredResourceLoaderTest, AResourceWhoseLoadingThrowsIsLoggedAndCountsAsNotLoaded) {
  auto broken = Resource("A", true, 1, true, /*throws=*/true);
  auto after = Resource("B", true, 1);
  Load({broken, after});
  Frames(6);
  EXPECT_TRUE(log.Contains("A broke"));
  // There is no "A.end", as A threw on frame 2; B starts on that same frame.
  EXPECT_EQ(journal, (std::vector<std::string>{"A.start@1", "B.start@2", "B.end@3", "finish@3"}));
  EXPECT_EQ(results, std::vector<bool>{false});
}

// The two loads overlap instead of queueing: both start on frame 1 and end on frame 3, each
// followed by its own callback.
TEST_F(RequiredResourceLoaderTest, EachCallRunsItsOwnTask) {
  Load({Resource("A", true, 2)});
  Load({Resource("B", true, 2)});
  Frames(5);
  EXPECT_EQ(journal, (std::vector<std::string>{"A.start@1", "B.start@1", "A.end@3", "finish@3",
                                               "B.end@3", "finish@3"}));
  EXPECT_EQ(results, (std::vector<bool>{true, true}));
}

TEST_F(RequiredResourceLoaderTest, DestroyingTheLoaderEndsTheTaskWithoutCallingBack) {
  Load({Resource("A", true, 5)});
  Frames(2);
  // A started on frame 1 and would end on frame 6. The ten frames below go past that, so a task
  // that survived its loader would show up in the journal.
  engine.Destroy(loader->gameObject());
  Frames(10);
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(journal, std::vector<std::string>{"A.start@1"});
}

TEST_F(RequiredResourceLoaderTest, TheCallbackIsRequired) {
  EXPECT_THROW(loader->Load({}, {}), std::invalid_argument);
}

// Built without the fixture and without `BeginBuild`, so Awake runs while the status text is still
// unset. The engine logs the exception instead of passing it on.
TEST(RequiredResourceLoaderSetUpTest, AMissingStatusTextIsAnArgumentErrorOnCreation) {
  testsupport::LogCapture log;
  platform::Engine engine;
  engine.CreateObject("Loader").AddComponent<RequiredResourceLoader>();
  EXPECT_TRUE(log.Contains("Exception in Awake on 'Loader': Status text cannot be null."));
}

TEST_F(RequiredResourceLoaderTest, TheDummyResourceTakesOneSecondOfGameTime) {
  auto dummy = std::make_shared<tulvex::DummyRequiredResource>("ID#7");
  EXPECT_TRUE(dummy->NeedToBeLoaded());
  Load({dummy});
  Frames(1);
  EXPECT_EQ(status->text(), "Dummy Resource ID#7 loading...");
  // 120 frames would be two seconds of real time, yet none of it may count towards the resource's
  // second.
  platform::Time::setTimeScale(0); // scaled time stands still, and so does the resource
  Frames(120);
  EXPECT_EQ(status->text(), "Dummy Resource ID#7 loading...");
  platform::Time::setTimeScale(1);
  // 59 frames of 1/60 s stay just short of the second; the two after them bring the total to 61/60
  // s and complete it.
  Frames(59);
  EXPECT_TRUE(dummy->NeedToBeLoaded());
  EXPECT_TRUE(results.empty());
  Frames(2);
  EXPECT_EQ(status->text(), "Dummy Resource ID#7 loaded!");
  EXPECT_FALSE(dummy->NeedToBeLoaded());
  EXPECT_EQ(results, std::vector<bool>{true});
}

} // namespace
