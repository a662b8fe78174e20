#include "app/AppMain.h"

#include <cstdlib> // defines __GLIBC__ on glibc

#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // Pictures are decoded at their full size, then kept smaller: with its threshold left to grow,
  // glibc served those buffers from its heaps after the first was freed, and the heaps kept them
  // (5 MB of a windowed round's peak). Allocations this large are few and not per frame.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
  return fruitmerge::RunApp(argc, argv);
}
