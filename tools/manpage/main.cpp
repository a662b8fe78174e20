// fruitmerge-manpage FILE: writes the manual page of fruitmerge, made from its option table.
#include <cstdio>
#include <fstream>

#include "tools/manpage/ManPage.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fruitmerge-manpage FILE\n");
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << fruitmerge::ManPage(FRUITMERGE_VERSION);
  out.close();
  if (!out) {
    std::fprintf(stderr, "fruitmerge-manpage: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
