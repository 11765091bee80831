// The main of the test programs that need no display but the program's private run (the
// document's): the run's own folders and settings, then every test.
#include "tests/support/private_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    start_private_run();
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
