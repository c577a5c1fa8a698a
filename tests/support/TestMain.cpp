// The main() of every test program: the tests run in a home of their own.
#include "support/TestHome.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    const kv::test::TestHome home;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
