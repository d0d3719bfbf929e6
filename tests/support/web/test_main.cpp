// The test programs' main under Emscripten. Once a test has slept, main is
// resumed asynchronously and what it returns is lost, so a failed run would
// end with status 0: the result leaves through exit() instead.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::exit(RUN_ALL_TESTS());
}
