/* The kit's own version, apart from the game's: the CMake package and tulvex_version() report it.
   Plain C, for tulvex_c.h too. */
#ifndef TULVEX_TULVEXVERSION_H
#define TULVEX_TULVEXVERSION_H

#define TULVEX_VERSION_MAJOR 1
#define TULVEX_VERSION_MINOR 1
#define TULVEX_VERSION_PATCH 0
#define TULVEX_VERSION "1.1.0"

#endif
