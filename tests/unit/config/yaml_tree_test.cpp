/*
 * Checks the node tree that YamlTree::parse builds from a text, and the boolean spellings told by
 * yamlBoolean. A map node holds its keys and values in one flat list of children, which valueOf
 * searches for the other tests. Aliases share the node they name, so the tree can reach one node
 * by several ways, and the parser has to refuse texts where that would never end or grow too
 * large.
 */
#include "config/yaml_tree.hpp"

#include <gtest/gtest.h>

namespace qel::config {
namespace {

// Keys sit at even places, each followed by its value. A missing key fails the test, and the map
// itself is returned only because a reference must be.
const YamlNode& valueOf(const YamlNode& map, const std::string& key) {
  for (size_t i = 0; i + 1 < map.children.size(); i += 2) {
    if (map.children[i]->scalar == key) return *map.children[i + 1];
  }
  ADD_FAILURE() << "no key " << key;
  return map;
}

// What a reader of the configuration relies on: plain, quoted and tagged scalars told
// apart, the null spellings, positions, and only the first document.
TEST(YamlTree, ScalarsTagsNullsAndPositions) {
  auto tree = YamlTree::parse("a: plain\nb: 'quoted'\nc: !!str 12\nd: ~\ne:\nf: \"\"\ng: null\n---\nh: 1\n");
  ASSERT_TRUE(tree) << tree.error().message();
  const YamlNode& root = tree->root();
  ASSERT_TRUE(root.isMap());
  // Seven keys, a to g, and their values make 14 children.
  EXPECT_EQ(root.children.size(), 14u) << "the second document is not read";
  EXPECT_EQ(valueOf(root, "a").tag, "?");
  EXPECT_EQ(valueOf(root, "b").tag, "!");
  EXPECT_EQ(valueOf(root, "b").scalar, "quoted");
  EXPECT_EQ(valueOf(root, "c").tag, "tag:yaml.org,2002:str");
  for (const char* key : {"d", "e", "g"}) EXPECT_TRUE(valueOf(root, key).isNull()) << key;
  EXPECT_TRUE(valueOf(root, "f").isScalar()) << "a quoted empty text is a text";
  // Marks count from 0: b is on the second line and its value starts at the fourth character.
  EXPECT_EQ(valueOf(root, "b").mark.line, 1u);
  EXPECT_EQ(valueOf(root, "b").mark.column, 3u);

  auto empty = YamlTree::parse("# nothing\n");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->root().isNull());
}

TEST(YamlTree, AliasesNameTheAnchoredNode) {
  auto tree = YamlTree::parse("base: &b {x: 1}\nuse: *b\nlist: [&s one, *s]\n");
  ASSERT_TRUE(tree) << tree.error().message();
  const YamlNode& root = tree->root();
  // The addresses are compared, since an alias must be the anchored node itself and not an equal
  // copy.
  EXPECT_EQ(&valueOf(root, "base"), &valueOf(root, "use"));
  EXPECT_EQ(valueOf(root, "list").children.at(1)->scalar, "one");
}

// An alias inside its own anchored collection would make the tree endless, and nested
// aliases can make a short text stand for billions of nodes: both are refused.
TEST(YamlTree, RefusesEndlessAndExplodingTrees) {
  for (const char* text : {"a: &a [1, *a]\n", "a: *nowhere\n", "a: [1\n"}) {
    auto tree = YamlTree::parse(text);
    EXPECT_FALSE(tree) << text;
    if (!tree) {
      EXPECT_NE(tree.error().message().find("line "), std::string::npos) << tree.error().message();
    }
  }
  // Each level lists the one before ten times: l0 holds 10 texts, l1 stands for 100, and l9 for 10
  // to the power of 10, all from ten short lines.
  std::string laughs = "l0: &l0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i < 10; ++i) {
    const std::string previous = "*l" + std::to_string(i - 1);
    laughs += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [";
    for (int k = 0; k < 10; ++k) laughs += previous + (k < 9 ? ", " : "]\n");
  }
  auto tree = YamlTree::parse(laughs);
  ASSERT_FALSE(tree);
  EXPECT_NE(tree.error().message().find("more than"), std::string::npos) << tree.error().message();
}

TEST(YamlTree, BooleanSpellings) {
  // Lower case, capitalised and upper case are accepted, but not other mixtures such as "yES".
  for (const char* yes : {"y", "Yes", "TRUE", "on"}) EXPECT_EQ(yamlBoolean(yes), true) << yes;
  for (const char* no : {"N", "no", "False", "OFF"}) EXPECT_EQ(yamlBoolean(no), false) << no;
  for (const char* neither : {"", "yES", "1", "tru"}) EXPECT_EQ(yamlBoolean(neither), std::nullopt) << neither;
}

}  // namespace
}  // namespace qel::config
