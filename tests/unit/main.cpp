// The unit tests run detached from any terminal, so the console they call
// writes to standard output like a scripted run.
#include <gtest/gtest.h>
#include <unistd.h>

int main(int argc, char** argv) {
    setsid();
    testing::InitGoogleTest(&argc, argv);
    testing::GTEST_FLAG(death_test_style) = "fast";
    return RUN_ALL_TESTS();
}
