#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "game/Probabilte.h"
#include "platform/engine/Random.h"

namespace {

using game::Probabilte;

// Where the draw moves from one kind to the next, for each limit: the excluded kinds' weight
// goes to kind 1.
struct Thresholds {
  int max;
  std::vector<float> upTo; // upTo[k - 1]: first number that yields kind k + 1
};

const Thresholds kThresholds[] = {
    {1, {}},
    {2, {0.7665f}},
    {3, {0.5665f, 0.7998f}},
    {4, {0.3999f, 0.6332f, 0.8332f}},
    {5, {0.2666f, 0.4999f, 0.6999f, 0.8665f}},
};

TEST(ProbabiliteTest, PicksEachKindUpToItsThresholdAndTheLimitAtTheTop) {
  const Probabilte& p = Probabilte::instance();
  constexpr float kStep = 1e-6f;
  for (const auto& t : kThresholds) {
    SCOPED_TRACE(t.max);
    EXPECT_EQ(p.Pick(t.max, 0.0f), 1);
    EXPECT_EQ(p.Pick(t.max, 1.0f), t.max);
    for (size_t k = 0; k < t.upTo.size(); ++k) {
      SCOPED_TRACE(t.upTo[k]);
      EXPECT_EQ(p.Pick(t.max, t.upTo[k] - kStep), static_cast<int>(k) + 1);
      EXPECT_EQ(p.Pick(t.max, t.upTo[k] + kStep), static_cast<int>(k) + 2);
    }
  }
  // The weights add up to 0.9998: the numbers they leave uncovered go to the limit.
  EXPECT_EQ(p.Pick(5, 0.99985f), 5);
  EXPECT_EQ(p.Pick(4, 0.99985f), 4);
}

TEST(ProbabiliteTest, DrawsFromTheSharedGeneratorWithTheFixedWeights) {
  const std::array<std::array<double, 5>, 5> expected{{
      {1, 0, 0, 0, 0},
      {0.7665, 0.2335, 0, 0, 0},
      {0.5665, 0.2333, 0.2002, 0, 0},
      {0.3999, 0.2333, 0.2, 0.1668, 0},
      {0.2666, 0.2333, 0.2, 0.1666, 0.1335},
  }};
  platform::Random::InitState(11);
  constexpr int kDraws = 200000;
  for (int max = 1; max <= 5; ++max) {
    std::array<int, 5> counts{};
    for (int i = 0; i < kDraws; ++i) {
      int kind = Probabilte::GetRandValue(max);
      ASSERT_GE(kind, 1);
      ASSERT_LE(kind, max);
      ++counts[kind - 1];
    }
    for (int k = 0; k < 5; ++k)
      EXPECT_NEAR(counts[k] / static_cast<double>(kDraws), expected[max - 1][k], 0.004)
          << "max " << max << " kind " << k + 1;
  }
}

} // namespace
