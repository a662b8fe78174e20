'use strict';
// The pile on matter-js. Matter's tolerances (slop 0.05, resting thresholds of a few length units
// per step) are tuned for pixel-sized bodies, so the world is scaled by 100: 1 unit = 100 matter
// length units, as a web game draws 1 unit as 100 px. Matter's gravity is an acceleration of
// gravity.y * gravity.scale length units per ms², so 9.81 units/s² = 981 px/s² is
// gravity.y = -0.981 with the default scale 0.001 (y points up here, as in Box2D). Steps are
// given in ms. Sleeping is on, as Box2D's is; matter has no continuous collision, so the bare
// Box2D run's bullet flag has no counterpart, nor has its angular-only damping.
const Matter = require('matter-js');
const S = require('./pile-scenario');

const PX = 100;
const WALL = 1.0 * PX; // thickness of the wall boxes, outside the bowl's inner faces
const SCALE = 0.001;

function makeWorld() {
  const engine = Matter.Engine.create({
    gravity: { x: 0, y: (S.GRAVITY_Y * PX) / 1e6 / SCALE, scale: SCALE },
    enableSleeping: true,
  });
  // Matter has no edges: each side of the bowl becomes a static box whose inner face lies on it.
  const [left, top] = S.BOWL[0];
  const [right, bottom] = S.BOWL[2];
  const wall = { isStatic: true, friction: S.FRICTION, restitution: S.RESTITUTION };
  const height = (top - bottom) * PX;
  const width = (right - left) * PX;
  const midY = ((top + bottom) / 2) * PX;
  Matter.Composite.add(engine.world, [
    Matter.Bodies.rectangle(left * PX - WALL / 2, midY, WALL, height + 2 * WALL, wall),
    Matter.Bodies.rectangle(right * PX + WALL / 2, midY, WALL, height + 2 * WALL, wall),
    Matter.Bodies.rectangle(0, bottom * PX - WALL / 2, width, WALL, wall),
  ]);
  const fruits = [];
  return {
    drop(d) {
      const fruit = Matter.Bodies.circle(d.x * PX, d.y * PX, d.radius * PX, {
        friction: S.FRICTION,
        restitution: S.RESTITUTION,
        frictionAir: 0, // Box2D bodies keep their speed unless damped
      });
      Matter.Body.setMass(fruit, S.FRUIT_MASS); // the inertia follows the mass
      Matter.Composite.add(engine.world, fruit);
      fruits.push(fruit);
    },
    step() {
      Matter.Engine.update(engine, 1000 / 60); // the largest step matter takes without a warning
    },
    summary() {
      let y = 0;
      let awake = 0;
      for (const b of fruits) {
        y += b.position.y / PX;
        if (!b.isSleeping) ++awake;
      }
      return { bodies: fruits.length, awake, mean_y: y / fruits.length };
    },
  };
}

S.run('matter-js', { makeWorld });
