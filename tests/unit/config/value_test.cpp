// How a setting value is shown or handed to a plugin.
#include <gtest/gtest.h>

#include "config/value.hpp"

namespace qel::config {
namespace {

TEST(ValueTest, ShownAsItsYamlText) {
  struct Case {
    Value value;
    std::string shown;
  };
  // On its own a text is shown bare and a null as nothing. Inside a list or map, a text that would
  // read as something else is quoted: the text 3 becomes "3" while the scalar 2 stays bare, and
  // null is spelled out. Map keys come out sorted.
  const std::vector<Case> cases = {
      {Value("high"), "high"},
      {Value(""), ""},
      {Value(), ""},
      {Value::scalar("8443"), "8443"},
      {Value::scalar("true"), "true"},
      {Value::list({}), "[]"},
      {Value::map({}), "{}"},
      {Value::list({Value("a"), Value::scalar("2"), Value("3"), Value(), Value("x, y")}), "[a, 2, \"3\", null, \"x, y\"]"},
      {Value::map({{"b", Value::list({Value("c")})}, {"a: 1", Value("{")}}), "{\"a: 1\": \"{\", b: [c]}"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.str(), c.shown);
}

TEST(ValueTest, KindsAreTold) {
  EXPECT_TRUE(Value().isNull());
  EXPECT_TRUE(Value("x").isText());
  EXPECT_FALSE(Value::scalar("1").isText());
  EXPECT_EQ(Value::scalar("1").kind(), Value::Kind::Scalar);
  // Equal characters are not enough: the kind counts in the comparison too.
  EXPECT_NE(Value("1"), Value::scalar("1"));
}

}  // namespace
}  // namespace qel::config
