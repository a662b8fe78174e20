/*
 * Declares the program's entry point, which receives the raw command line.
 */
#pragma once

namespace fruitmerge {
int RunApp(int argc, char** argv);
}
