/*
 * States by which the statistics manager accepts or refuses level calls.
 */
#pragma once

namespace tulvex {

enum class TrackingLevelStatus { Started = 0, Paused = 1, Stopped = 2 };

} // namespace tulvex
