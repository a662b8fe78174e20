// Box2D's step on the bench's pile (bench/PileScenario.h: 150 fruits dropped into the bowl),
// built once natively and once for the browser from this one source; pile-step.sh runs the two in
// turns. Steps 0-1199 build and settle the pile; the time of steps 1200-1799 is measured, and the
// mean height of the fruits at the end shows that both sides simulated the same pile.
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/BarePile.h"
#include "bench/PileScenario.h"

int main() {
  using pilebench::PileScenario;
  const PileScenario s;
  b2World world(b2Vec2(s.gravity.x, s.gravity.y));
  pilebench::AddBowl(world, s);
  const auto drops = s.Drops();
  std::vector<b2Body*> fruits;
  size_t next = 0;
  std::vector<double> stepMicros;
  double buildMicros = 0;
  for (int step = 0; step < s.measureTo; ++step) {
    while (next < drops.size() && drops[next].step == step) {
      fruits.push_back(pilebench::AddFruit(world, s, drops[next++]));
    }
    const auto t0 = std::chrono::steady_clock::now();
    pilebench::MarkFastFruitsAsBullets(fruits, s);
    world.Step(s.dt, s.velocityIterations, s.positionIterations);
    const auto t1 = std::chrono::steady_clock::now();
    const double micros = std::chrono::duration<double, std::micro>(t1 - t0).count();
    if (step >= s.measureFrom) stepMicros.push_back(micros);
    else buildMicros += micros;
  }
  double meanY = 0;
  for (b2Body* b : fruits) meanY += b->GetPosition().y;
  meanY /= static_cast<double>(fruits.size());
  std::sort(stepMicros.begin(), stepMicros.end());
  double mean = 0;
  for (double m : stepMicros) mean += m;
  mean /= static_cast<double>(stepMicros.size());
  std::printf("{\"fruits\":%zu,\"buildUs\":%.2f,\"meanUs\":%.2f,\"medianUs\":%.2f,"
              "\"meanY\":%.5f}\n",
              fruits.size(), buildMicros / s.measureFrom, mean, stepMicros[stepMicros.size() / 2],
              meanY);
  return 0;
}
