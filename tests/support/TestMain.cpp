// The main() of every test program: the tests run in a home of their own.
#include "support/TestHome.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Static, so that it is removed after the statics the tests make later
    // (a headless browser, which writes to the temporary folder until it
    // has stopped), not before them.
    static const kv::test::TestHome home;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
