#pragma once

// What the designer set for the game scene, in one list.
namespace scenes::game_values {

// Camera: 10 world units across on a 1080 x 1920 portrait screen.
inline constexpr float kCameraOrthographicSize = 5.0f * 1920.0f / 1080.0f;

// The play area: the whole screen up to this width / height (a 9:16 phone held upright); a wider
// screen plays in a centred area of this shape, so a round is the same on every screen.
inline constexpr float kWidestPlayAreaAspect = 9.0f / 16.0f;

// Round loop.
inline constexpr float kStartDelay = 0.4f; // start pressed -> bowl cleared
inline constexpr float kEndDelay = 1.2f;   // round over -> end screen
inline constexpr int kStartingHammers = 3;
inline constexpr int kStartingLadders = 1;

// Dropper.
inline constexpr int kMaxFruitIndex = 11;
inline constexpr int kMaxFruitCanCreate = 5;
inline constexpr float kDelayToCreateFruit = 0.5f;
// Left/Right and A/D move the waiting fruit this far per press (a held key repeats).
inline constexpr float kKeyAimStep = 0.25f;

// Danger zone: a fruit may rest in it this long; a thin band so a fruit rolling through it passes.
inline constexpr float kMaxDuration = 3.0f;
inline constexpr float kDangerBandHeight = 0.3f;

// Merging.
inline constexpr float kMargeDuration = 0.1f;
inline constexpr float kUpdateDuration = 0.2f;
// Two fruits of a kind this close (world units; about a pixel on a phone held upright) look
// touching, so they merge: a pair can come to rest a hair apart, which the physics does not count
// as a contact.
inline constexpr float kMergeTouchGap = 0.02f;
// An upgraded fruit grows back from this scale, or from the size it had before if that is larger.
inline constexpr float kFruitStartScale = 0.6f;
// The picture alone pops past its size on the way (by about a tenth); the collider grows straight
// to it, since a collider growing past its size in a full bowl pressed its neighbours into each
// other for a second or more.
inline constexpr float kFruitPopOvershoot = 3.0f;
// The growth slows to a tenth of its pace while the fruit overlaps a neighbour by more than 0.08
// of the smaller radius or 0.1 world units (5 px on a phone held upright), whichever is less, or
// while the solver clears a deep overlap anywhere: the neighbours are pushed aside a few pixels at
// a step, where a growth into a jammed pile left an overlap that the extra position iterations
// cleared in one step, a jump of up to 80 px. Slowed all along, a growth lasts 2 s.
inline constexpr float kGrowthRoomShare = 0.08f;
inline constexpr float kGrowthRoomMost = 0.1f;
inline constexpr float kGrowthCrowdedPace = 0.1f;

// Physics materials: little bounce, enough friction and damping for a pile to settle within a
// second of its last merge without creeping, while a fruit still rolls briskly down a pile's flank
// and out of the danger zone. More angular drag makes piles creep and slopes slow; less makes
// knocked fruits roll on for seconds. Fruit on fruit grips well (friction 0.9): a pile locks
// instead of sliding into itself, and a fruit still rolls down another.
inline constexpr float kFruitFriction = 0.9f;
inline constexpr float kFruitBounciness = 0.05f;
inline constexpr float kFruitMass = 1.0f; // the same for every kind
// A fruit is not a perfect circle: it stops rolling on flat ground within a second or so, and
// still rolls down any slope steeper than about 3 degrees; more slows a fruit rolling off a pile.
inline constexpr float kFruitRollingResistance = 0.05f;
inline constexpr float kFruitLinearDrag = 0.5f;
inline constexpr float kFruitAngularDrag = 2.0f;
inline constexpr float kWallFriction = 0.2f;
inline constexpr float kFloorFriction = 0.6f;

// Solver: one Box2D step per fixed step, 8 velocity iterations. What keeps a pile under the
// largest kinds solid, and lets a fruit growing after a merge push its neighbours aside, is the
// position correction (20 velocity with 10 position iterations left far more lasting overlaps; a
// second sub-step costs a whole step again and did no better). It is paid for where it is needed:
// 4 position iterations, doubled after each step that left two fruits overlapping by more than
// a tenth of the smaller one's radius (a knock), up to 300 for a jam of the largest kinds in a
// full bowl. 40 on every step held the pile less well at twice a full bowl's cost; 6 velocity
// iterations pressed a full bowl into more jams. Since a growth slows while it is crowded, 4
// hold the pile as 6 did, at about the plain solver's cost. The rounds beyond 4 go to the fruits
// alone, without Box2D's per-contact transforms (PhysicsSolver.h). 3 cost about 6 % less
// still, but a pile took longer to rest (p99 after a landing 4.82 s against 4.74 s, 60 rounds).
inline constexpr int kVelocityIterations = 8;
inline constexpr int kPositionIterations = 4;
inline constexpr int kDeepPositionIterations = 300;
inline constexpr float kDeepOverlapShare = 0.1f;
inline constexpr int kPhysicsSubSteps = 1;
// A fruit slower than 1 unit/s is moved at most 0.1 units (5 px on a phone held upright) per step
// by the solver's position correction: a jam in a resting pile then clears at a pace the eye
// follows, where the extra iterations cleared it at once and still fruits jumped up to 27 px.
inline constexpr float kMaxSlowCorrection = 0.1f;

// Sounds.
inline constexpr float kMusicVolume = 0.35f;
inline constexpr float kJingleVolume = 0.8f;
inline constexpr float kDropVolume = 0.5f;
inline constexpr float kMergeVolume = 0.7f;
inline constexpr float kHammerVolume = 0.8f;
inline constexpr float kDangerTickVolume = 0.6f;
inline constexpr float kNewBestVolume = 0.8f;

} // namespace scenes::game_values
