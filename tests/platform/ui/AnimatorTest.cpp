/*
 * Drives an Animator frame by frame in a small UI scene and checks what its clips do to the object
 * they sit on. A flag set to true starts the clips of that name, each frame then passes them the
 * time since the start, and setting it to false puts things back. The expected numbers assume that
 * scene.Frame() advances 1/60 of a second.
 */
#include <gtest/gtest.h>

#include <vector>

#include "UiTestScene.h"
#include "platform/ui/Animator.h"

using namespace platform;

namespace {

TEST(AnimatorTest, AFlagDrivesItsClipWithTheTimeSinceItTurnedTrue) {
  uitest::UiScene scene;
  auto& line = scene.engine.CreateObject("line");
  auto& animator = line.AddComponent<Animator>();
  std::vector<float> times;
  int resets = 0;
  animator.AddClip(
      "update",
      [&](GameObject& o, float t) {
        EXPECT_EQ(&o, &line);
        times.push_back(t);
      },
      [&](GameObject&) { ++resets; });

  EXPECT_FALSE(animator.GetBool("update"));
  scene.Frame();
  EXPECT_TRUE(times.empty());

  animator.SetBool("update", true);
  animator.SetBool("update", true); // no restart
  scene.Frame();
  scene.Frame();
  scene.engine.timeScale = 0.5f; // scaled time
  scene.Frame();
  ASSERT_EQ(times.size(), 3u);
  // The first frame already reports a full step and not 0. The third runs at half speed and adds
  // only 0.5 / 60, which gives 2.5 / 60.
  EXPECT_NEAR(times[0], 1.0f / 60, 1e-5f);
  EXPECT_NEAR(times[1], 2.0f / 60, 1e-5f);
  EXPECT_NEAR(times[2], 2.5f / 60, 1e-5f);
  EXPECT_TRUE(animator.GetBool("update"));

  animator.SetBool("update", false);
  // The reset runs inside SetBool, with no frame in between, and only on a change from true to
  // false.
  EXPECT_EQ(resets, 1);
  animator.SetBool("update", false);
  scene.Frame();
  EXPECT_EQ(times.size(), 3u);
  EXPECT_EQ(resets, 1);

  // A flag without clips is just kept.
  animator.SetBool("other", true);
  EXPECT_TRUE(animator.GetBool("other"));
}

TEST(AnimatorTest, ReadyMadePulsesSwingAndComeBack) {
  uitest::UiScene scene;
  auto& canvas = scene.MakeCanvas();
  auto& line = scene.FullScreen(canvas, "line");
  auto& image = *line.GetComponent<Image>();
  image.color.a = 0.8f;
  // A start scale other than 1 shows that the pulse is relative: a tenth of 2 gives 2.2, where
  // adding 0.1 would give 2.1.
  line.transform().setLocalScale({2, 1, 1});
  auto& animator = line.AddComponent<Animator>();
  animator.AddAlphaPulse("update", 0.5f, 0.2f);
  animator.AddScalePulse("update", 0.5f, 0.1f);

  animator.SetBool("update", true);
  float lowest = 1, widest = 0;
  // At 60 frames a second, 30 frames make one full period of 0.5 seconds, with the turning point
  // at frame 15.
  for (int i = 0; i < 30; ++i) {
    scene.Frame();
    lowest = std::min(lowest, image.color.a);
    widest = std::max(widest, line.transform().localScale().x);
    EXPECT_GE(image.color.a, 0.2f - 1e-5f);
  }
  EXPECT_NEAR(lowest, 0.2f, 0.01f); // half a period is reached
  EXPECT_NEAR(widest, 2.2f, 0.01f);

  animator.SetBool("update", false);
  // Stopping must bring back the alpha and scale from before the pulse, not leave the values of
  // the last frame.
  EXPECT_FLOAT_EQ(image.color.a, 0.8f);
  EXPECT_EQ(line.transform().localScale(), (Vector3{2, 1, 1}));
}

} // namespace
