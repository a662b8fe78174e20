'use strict';
// The pile on planck.js, a port of Box2D: the world of the bare Box2D run in PhysicsPileBench,
// in the same units (1 unit = 1 metre), with the same iteration counts and the same bullet rule:
// before each step, an awake fruit is a bullet while it moves more than BULLET_MOTION of its
// radius in a step (bench/BarePile.h, MarkFastFruitsAsBullets). --no-bullets makes no fruit a
// bullet. (Every fruit a bullet all the time would never let the pile sleep: planck's
// setAwake(true) restarts the sleep timer of a body already awake, and its continuous collision
// wakes every touching bullet each step.)
const planck = require('planck');
const S = require('./pile-scenario');

const BULLETS = !process.argv.includes('--no-bullets');

function makeWorld() {
  const world = new planck.World({ gravity: planck.Vec2(0, S.GRAVITY_Y) });
  const ground = world.createBody();
  // Three two-sided edges, as the bare Box2D run and our edge collider make.
  for (let i = 1; i < S.BOWL.length; ++i) {
    const [a, b] = [S.BOWL[i - 1], S.BOWL[i]];
    ground.createFixture(planck.Edge(planck.Vec2(a[0], a[1]), planck.Vec2(b[0], b[1])), {
      friction: S.FRICTION,
    });
  }
  const fruits = [];
  return {
    drop(d) {
      const body = world.createBody({
        type: 'dynamic',
        position: planck.Vec2(d.x, d.y),
        angularDamping: 0.05,
      });
      body.createFixture(planck.Circle(d.radius), {
        density: 1,
        friction: S.FRICTION,
        restitution: S.RESTITUTION,
      });
      // Mass 1 whatever the size, the inertia scaled with it.
      const md = { mass: 0, center: planck.Vec2(), I: 0 };
      body.getMassData(md);
      md.I *= S.FRUIT_MASS / md.mass;
      md.mass = S.FRUIT_MASS;
      body.setMassData(md);
      fruits.push(body);
    },
    step() {
      if (BULLETS) {
        for (const b of fruits) {
          if (!b.isAwake()) continue;
          const reach = (S.BULLET_MOTION * b.getFixtureList().getShape().getRadius()) / S.STEP;
          const v = b.getLinearVelocity();
          b.setBullet(v.x * v.x + v.y * v.y > reach * reach);
        }
      }
      world.step(S.STEP, S.VELOCITY_ITERATIONS, S.POSITION_ITERATIONS);
    },
    summary() {
      let y = 0;
      let awake = 0;
      for (const b of fruits) {
        y += b.getPosition().y;
        if (b.isAwake()) ++awake;
      }
      return { bodies: fruits.length, awake, mean_y: y / fruits.length };
    },
  };
}

S.run(BULLETS ? 'planck' : 'planck (no bullets)', { makeWorld });
