/*
 * Builds the application manifest and checks its version string.
 */
#include <gtest/gtest.h>
#include "manifest/manifest.hpp"
TEST(ContextSmoke, Builds) { EXPECT_EQ(qa::build_app_manifest().version, "3.2.15"); }
