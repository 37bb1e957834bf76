/*
 * Feeds literal version strings through parse_version and checks the sign of compare_versions on
 * the results, covering ordering, equality and refused input in turn.
 */
#include <gtest/gtest.h>

#include "updater/version.hpp"

using qa::updater::compare_versions;
using qa::updater::parse_version;

TEST(Version, PrecedenceFollowsSemanticVersioning) {
  // Must stay in strictly ascending order, since position is the expected rank. Numeric parts
  // compare as numbers, not text: beta.2 precedes beta.11, and 3.2.15 precedes 3.10.0.
  const char* ordered[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                           "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                           "1.0.0-rc.1",  "1.0.0",         "2.0.0",
                           "2.1.0",       "2.1.1",         "3.2.9",
                           "3.2.15",      "3.10.0",        "10.0.0"};
  const std::size_t n = std::size(ordered);
  for (std::size_t i = 0; i < n; ++i) {
    auto a = parse_version(ordered[i]);
    ASSERT_TRUE(a) << ordered[i];
    EXPECT_EQ(compare_versions(*a, *a), 0) << ordered[i];
    // Checking each later entry, not just the neighbour, in both directions also catches a
    // comparison that isn't transitive or antisymmetric.
    for (std::size_t j = i + 1; j < n; ++j) {
      auto b = parse_version(ordered[j]);
      EXPECT_LT(compare_versions(*a, *b), 0) << ordered[i] << " < " << ordered[j];
      EXPECT_GT(compare_versions(*b, *a), 0) << ordered[j] << " > " << ordered[i];
    }
  }
}

TEST(Version, BuildMetadataDoesNotCount) {
  auto a = parse_version("3.2.15+linux.1"), b = parse_version("3.2.15+2");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(compare_versions(*a, *b), 0);
  // The metadata is still kept in the parsed result, although comparison ignores it.
  EXPECT_EQ(a->build, "linux.1");
}

TEST(Version, RefusesWhatIsNotASemanticVersion) {
  // The last entry's major number is 2^64, one more than an unsigned 64-bit integer holds, so
  // overflow must be refused rather than wrap to 0.
  for (const char* bad : {"", "3.2", "3.2.15.1", "v3.2.15", "03.2.15", "3.2.015", "3.2.15-", "3.2.15-rc..1",
                          "3.2.15-01", "3.2.15+", "3.2.15 ", "3.2.x", "-1.0.0", "18446744073709551616.0.0"})
    EXPECT_FALSE(parse_version(bad)) << '"' << bad << '"';
}
