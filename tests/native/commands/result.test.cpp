// Reading a call's named arguments: the one "invalid args" text, and
// numbers that do not fit the argument's type.
#include <gtest/gtest.h>

#include <cstdint>

#include "commands/result.hpp"

namespace qa::test {
namespace {

using commands::read_arg;
using nlohmann::json;

TEST(ReadArg, IntegersOutOfRangeOrFloatsAreInvalidArgs) {
  struct Case {
    // The values are parsed from text so that they get the number kinds a real call would have:
    // 4294967296 is an integer that is too large, while 3.0 and 1e300 are floats and refused as
    // such.
    json value;
    std::optional<std::uint32_t> expected;
  } cases[] = {
      {json::parse("7"), 7u},
      {json::parse("0"), 0u},
      {json::parse("4294967295"), 4294967295u},
      {json::parse("4294967296"), std::nullopt},
      {json::parse("-1"), std::nullopt},
      {json::parse("1e300"), std::nullopt},  // once converted with undefined behaviour
      {json::parse("3.0"), std::nullopt},
      {json::parse("\"7\""), std::nullopt},
      {json(nullptr), std::nullopt},
  };
  // An invalid argument gives nullopt, and the reason is left in `error`. Zero is a valid result,
  // so callers must test the optional and not the number.
  for (const auto& c : cases) {
    std::string error;
    auto got = read_arg<std::uint32_t>("close", json{{"rid", c.value}}, "rid", error);
    EXPECT_EQ(got, c.expected) << c.value.dump();
    // Only the common start is compared here, because the reason after it differs between a wrong
    // type and a number out of range.
    if (!c.expected) {
      EXPECT_TRUE(error.starts_with("invalid args `rid` for command `close`: ")) << error;
    }
  }
  std::string error;
  EXPECT_FALSE(read_arg<std::uint32_t>("close", json{{"rid", json::parse("1e300")}}, "rid", error));
  EXPECT_EQ(error, "invalid args `rid` for command `close`: expected an integer from 0 to 4294967295, found 1e+300");
  EXPECT_EQ(read_arg<int>("exit", json{{"code", -3}}, "code", error), -3);
  // 1 << 40 needs 41 bits and so does not fit a 32-bit int, while -3 above shows that signed types
  // accept negatives.
  EXPECT_FALSE(read_arg<int>("exit", json{{"code", 1LL << 40}}, "code", error));
  // 1 << 63 is one above the largest signed 64-bit value, so it survives only if the number is
  // kept unsigned all the way.
  EXPECT_EQ(read_arg<std::uint64_t>("listen", json{{"handler", 1ULL << 63}}, "handler", error), 1ULL << 63);
}

TEST(ReadArg, MissingKeysBytesAndWrongTypes) {
  std::string error;
  EXPECT_FALSE(read_arg<std::string>("api_key_save", json::object(), "key", error));
  EXPECT_EQ(error, "invalid args `key` for command `api_key_save`: command api_key_save missing required key key");
  EXPECT_FALSE(read_arg<std::string>("api_key_save", json::binary({1, 2}), "key", error));
  EXPECT_EQ(error,
            "invalid args `key` for command `api_key_save`: command api_key_save expected a value for key key but "
            "the IPC call used a bytes payload");
  // Only the JSON library's part of the message is searched for; its prefix is covered by the
  // tests above.
  EXPECT_FALSE(read_arg<std::string>("api_key_save", json{{"key", 5}}, "key", error));
  EXPECT_NE(error.find("type must be string, but is number"), std::string::npos) << error;
  // An empty argument name drops the quoted name from the text instead of printing empty
  // backquotes.
  EXPECT_EQ(commands::invalid_args("x", "", "why"), "invalid args for command `x`: why");
}

}  // namespace
}  // namespace qa::test
