/*
 * Checks how named arguments are taken out of a command's JSON. An ArgReader is built over the
 * arguments and the command's name; a required key then gives its value or a refusal, and an
 * optional one its value or nothing.
 */
#include "lib/args.h"

#include <gtest/gtest.h>

namespace quorvia {
namespace {

TEST(ArgReader, ReadsRequiredKeysAndNamesKeyAndCommandOnRefusal) {
  const Json args = {{"part", "cache"}, {"key", 7}, {"entries", {{"a", 1}}}, {"extra", true}};
  ArgReader reader(args, "store_get");
  EXPECT_EQ(reader.string("part").value(), "cache");

  auto wrong_type = reader.string("key");
  ASSERT_FALSE(wrong_type.ok());
  EXPECT_NE(wrong_type.error().text.find("\"key\""), std::string::npos);
  EXPECT_NE(wrong_type.error().text.find("store_get"), std::string::npos);

  auto missing = reader.string("value");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().text.find("\"value\""), std::string::npos);
}

TEST(ArgReader, OptionalKeysAbsentOrNullAreNotGiven) {
  struct Case {
    const char* name;
    Json args;
    bool given;
  };
  // The JSON library reads a braced list of pairs that start with a string as an object, so
  // {{"settings", nullptr}} is an object with one null member.
  const Case kCases[] = {
      {"absent", Json::object(), false},
      {"null", {{"settings", nullptr}}, false},
      {"object", {{"settings", {{"paperWidth", "80"}}}}, true},
      {"no arguments at all", Json(nullptr), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ArgReader reader(c.args, "print_receipt");
    EXPECT_EQ(reader.optional("settings").has_value(), c.given);
  }
}

TEST(ArgReader, ValueAcceptsNullButNotAbsence) {
  // Null is a value a page may store, so value() has to tell it from a missing key, where
  // optional() treats both alike.
  const Json with_null = {{"value", nullptr}}, without = Json::object();
  EXPECT_TRUE(ArgReader(with_null, "store_set").value("value").ok());
  EXPECT_FALSE(ArgReader(without, "store_set").value("value").ok());
}

TEST(ArgReader, ArgumentsThatAreNotAnObjectHaveNoKeys) {
  // Indexing these by a string key throws in the JSON library; the reader must give a refusal
  // instead.
  const Json kNotObjects[] = {Json::array({1, 2}), Json("part"), Json(3)};
  for (const Json& args : kNotObjects) {
    SCOPED_TRACE(args.dump());
    EXPECT_FALSE(ArgReader(args, "store_keys").string("part").ok());
  }
}

}  // namespace
}  // namespace quorvia
