# Every test program runs through tests/support/isolated-home.sh: a HOME and XDG data folder of
# its own for each test, checked to be left empty. CTest runs test executables through their
# CROSSCOMPILING_EMULATOR, which this sets for every executable made after it.
set(FRUITMERGE_TEST_HOME "${CMAKE_SOURCE_DIR}/tests/support/isolated-home.sh")
set(CMAKE_CROSSCOMPILING_EMULATOR "${FRUITMERGE_TEST_HOME}")
