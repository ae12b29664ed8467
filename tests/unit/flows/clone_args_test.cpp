// Finding git clone's repository and directory operands among its options and their values.
#include "flows/clone_args.hpp"

#include <gtest/gtest.h>

namespace qel::flows {
namespace {

using Args = std::vector<std::string>;
using Maybe = std::optional<std::string>;

TEST(CloneArgs, OperandsAreFoundAsGitFindsThem) {
  struct Case {
    Args args;
    Maybe repository;
    Maybe directory;
  };
  const Case cases[] = {
      {{}, std::nullopt, std::nullopt},
      {{"src", "dst"}, "src", "dst"},
      {{"--bare", ".", "bare.git"}, ".", "bare.git"},
      {{"-b", "x", "--depth", "1", "u.git", "d"}, "u.git", "d"},
      {{"--template=t.git", "u"}, "u", std::nullopt},
      {{"--template", "t.git", "u"}, "u", std::nullopt},
      {{"-c", "k=v", "--reference", "p.git", "-o", "up", "-u", "x", "u", "d"}, "u", "d"},
      {{"--separate-git-dir", "g.git", "-j", "4", "--filter", "blob:none", "--bundle-uri", "b.git", "u"},
       "u",
       std::nullopt},
      {{"--config", "a=b", "--origin", "o", "--branch", "b", "--upload-pack", "p", "--jobs", "2", "u"},
       "u",
       std::nullopt},
      {{"--shallow-since", "2020", "--shallow-exclude", "v1", "--server-option", "s", "--reference-if-able", "r",
        "u"},
       "u",
       std::nullopt},
      {{"-qb", "main", "u"}, "u", std::nullopt},    // the cluster ends in a value-taking letter
      {{"-bmain", "u", "d"}, "u", "d"},             // the value is attached
      {{"-nlsq", "u", "d"}, "u", "d"},              // switches only
      {{"--dep", "1", "u"}, "u", std::nullopt},     // an abbreviation git accepts
      {{"--re", "x", "u"}, "x", "u"},               // ambiguous: git refuses it, no value is taken
      {{"--recurse-submodules", "u", "d"}, "u", "d"},  // its value only ever follows "="
      {{"--no-checkout", "--no-tags", "u"}, "u", std::nullopt},
      {{"--", "-weird", "d"}, "-weird", "d"},
      {{"-", "d"}, "-", "d"},
      {{"u", "d", "extra"}, "u", "d"},
      {{"--depth"}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    CloneOperands got = parseCloneArgs(c.args);
    EXPECT_EQ(got.repository, c.repository);
    EXPECT_EQ(got.directory, c.directory);
  }
}

}  // namespace
}  // namespace qel::flows
