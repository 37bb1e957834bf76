/*
 * Passes once the test program has compiled, linked and started.
 */
#include <gtest/gtest.h>

TEST(Build, LinksTheCore) { SUCCEED(); }
