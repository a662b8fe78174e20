/*
 * Hands the arguments to RunApp and returns its exit code.
 */
#include "app/AppMain.h"

int main(int argc, char** argv) { return fruitmerge::RunApp(argc, argv); }
