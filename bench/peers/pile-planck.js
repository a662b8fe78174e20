'use strict';
// The pile on planck.js, a port of Box2D: the world of the bare Box2D run in PhysicsPileBench,
// in the same units (1 unit = 1 metre) and with the same iteration counts.
// --no-bullets drops the fruits' bullet flag. planck's setAwake(true) restarts a body's sleep
// timer even when it is awake (Box2D's keeps it), and its continuous collision wakes every
// touching bullet each step, so with bullets the pile never sleeps; without, it does, as in
// Box2D. Both figures are worth having.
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
        bullet: BULLETS,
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
