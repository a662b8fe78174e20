// Box2D times the phases of every step for its profile (b2World::GetProfile), reading the clock a
// few times per island and step: about 4 % of a headless autoplay run on a virtual machine, where
// the clock is slow to read. The game never reads that profile, so it defines Box2D's timer itself,
// as one that reads nothing; the dynamic linker binds the library's own calls to these. The
// simulation is the same (the timers only fill the profile), and the kit's makers, who may read
// the profile, keep Box2D's timers: this file is linked only into the game.
#include <box2d/b2_timer.h>

b2Timer::b2Timer() : m_start_sec(0), m_start_usec(0) {}

void b2Timer::Reset() {}

float b2Timer::GetMilliseconds() const { return 0.0f; }
