'use strict';
// The pile scenario of bench/PileScenario.h, for the JavaScript engines: the same bowl, the same
// fruits dropped at the same places and steps (the same mulberry32 draws, in float as there),
// the same measured windows. Keep the two in step.

const f = Math.fround;

const WIDTH = 10;
const HEIGHT = f(17.78);
const LEFT = -WIDTH / 2;
const RIGHT = WIDTH / 2;
const BOTTOM = f(-HEIGHT / 2);
const TOP = f(HEIGHT / 2);
// Down the left edge, along the bottom, up the right edge.
const BOWL = [
  [LEFT, TOP],
  [LEFT, BOTTOM],
  [RIGHT, BOTTOM],
  [RIGHT, TOP],
];
const STEP = f(1 / 60);
const VELOCITY_ITERATIONS = 8;
const POSITION_ITERATIONS = 3;
const GRAVITY_Y = f(-9.81);
const FRUITS = 150;
const DROP_EVERY = 6;
// The measured windows of PhysicsPileBench: the scenario's own, a settled pile, first; then the
// dropping phase, a pile in motion. One run times both, as they do not overlap.
const WINDOWS = [
  [1200, 1800],
  [300, 900],
];
const SPAWN_FRACTION = f(0.93);
const RADII = [0.26, 0.36, 0.46, 0.58, 0.7].map(f);
const SEED = 20240601;
// Every fruit weighs 1 whatever its size; fruits and bowl have friction 0.4 and no bounce.
const FRUIT_MASS = 1;
const FRICTION = f(0.4);
const RESTITUTION = 0;
// A fruit is swept (a bullet) while it moves more than this share of its radius in a step.
const BULLET_MOTION = f(0.5);
// Fresh worlds run per figure; `--repeats N` changes it (a run whose window takes seconds needs
// fewer to be steady).
const REPEATS = (() => {
  const i = process.argv.indexOf('--repeats');
  const n = i >= 0 ? Number(process.argv[i + 1]) : 5;
  if (!Number.isInteger(n) || n < 1) throw new Error('--repeats needs a whole number from 1');
  return n;
})();

function mulberry32(a) {
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), a | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// [{step, x, y, radius}], each fruit dropped just before its step.
function drops() {
  const random = mulberry32(SEED);
  const y = f(BOTTOM + f(SPAWN_FRACTION * HEIGHT));
  const list = [];
  for (let i = 0; i < FRUITS; ++i) {
    const r = RADII[Math.floor(random() * RADII.length)];
    const x = f(f(LEFT + r) + f(f(random()) * f(WIDTH - 2 * r)));
    list.push({ step: i * DROP_EVERY, x, y, radius: r });
  }
  return list;
}

// Runs the scenario REPEATS times, each on a fresh world, and prints one JSON line: for each
// window the median of the mean step times, and how the pile stood at its end. The top-level
// figures are the first window's. `engine.makeWorld()` gives {drop(d), step(), summary()};
// summary() gives {bodies, awake, mean_y}, to check that every engine built the same pile.
function run(name, engine) {
  const plan = drops();
  const order = WINDOWS.map((w, i) => i).sort((a, b) => WINDOWS[a][0] - WINDOWS[b][0]);
  const times = WINDOWS.map(() => []);
  const ends = [];
  for (let r = 0; r < REPEATS; ++r) {
    const world = engine.makeWorld();
    let next = 0;
    let step = 0;
    const stepTo = (last) => {
      for (; step < last; ++step) {
        while (next < plan.length && plan[next].step === step) world.drop(plan[next++]);
        world.step();
      }
    };
    for (const w of order) {
      const [from, to] = WINDOWS[w];
      stepTo(from);
      const start = process.hrtime.bigint();
      stepTo(to);
      const ns = Number(process.hrtime.bigint() - start);
      times[w].push(ns / 1e6 / (to - from));
      ends[w] = world.summary();
    }
  }
  const median = (list) => list.sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const windows = {};
  WINDOWS.forEach(([from, to], w) => {
    windows[`${from}-${to}`] = {
      ms_per_step: Number(median(times[w]).toPrecision(4)),
      awake: ends[w].awake,
      mean_y: Number(ends[w].mean_y.toFixed(3)),
    };
  });
  const [from, to] = WINDOWS[0];
  const main = windows[`${from}-${to}`];
  const line = {
    engine: name,
    ms_per_step: main.ms_per_step,
    bodies: ends[0].bodies,
    steps: to - from,
    awake: main.awake,
    mean_y: main.mean_y,
    repeats: REPEATS,
    windows,
  };
  if (engine.notes) line.notes = engine.notes;
  console.log(JSON.stringify(line));
}

module.exports = {
  BOWL,
  STEP,
  VELOCITY_ITERATIONS,
  POSITION_ITERATIONS,
  GRAVITY_Y,
  FRUIT_MASS,
  FRICTION,
  RESTITUTION,
  BULLET_MOTION,
  drops,
  run,
};
