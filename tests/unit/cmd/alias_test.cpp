// Aliases that git expands to a guarded command, resolved with the real git's
// configuration: the expansion git would run, or nothing where git runs something else or
// refuses the alias.
#include "cmd/alias.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/git_sandbox.hpp"
#include "support/scoped_env.hpp"

namespace qel::cmd {
namespace {

using Args = std::vector<std::string>;

class GuardedAlias : public ::testing::Test {
 protected:
  void alias(const std::string& name, const std::string& value) { repo.git({"config", "alias." + name, value}); }
  std::optional<Args> expand(const Args& args) {
    auto expansion = expandGuardedAlias(repo.runner(), args);
    if (!expansion) return std::nullopt;
    return expansion->args;
  }
  testing::GitSandbox repo;
};

TEST_F(GuardedAlias, ExpandsAsGitWouldRunIt) {
  alias("ci", "commit");
  alias("ca", "commit -a");
  alias("cc", "ca --no-verify");
  alias("cfg", "-c user.name=bob -p commit");
  alias("defines", "-c alias.inner=push inner");
  alias("quoted", "commit -m 'two words'");
  alias("up", "pull --rebase");
  EXPECT_EQ(expand({"ci", "-a", "-m", "x"}), (Args{"commit", "-a", "-m", "x"}));
  // The expansion's own options count, before the user's.
  EXPECT_EQ(expand({"ca", "-m", "x"}), (Args{"commit", "-a", "-m", "x"}));
  // An alias of an alias.
  EXPECT_EQ(expand({"cc", "-m", "x"}), (Args{"commit", "-a", "--no-verify", "-m", "x"}));
  // The user's leading options stay first; the alias's own leading options follow them.
  EXPECT_EQ(expand({"-C", ".", "cfg", "-q"}), (Args{"-C", ".", "-c", "user.name=bob", "-p", "commit", "-q"}));
  EXPECT_EQ(expand({"-c", "alias.x=commit", "x", "-a"}), (Args{"-c", "alias.x=commit", "commit", "-a"}));
  EXPECT_EQ(expand({"defines"}), (Args{"-c", "alias.inner=push", "push"}));
  EXPECT_EQ(expand({"quoted"}), (Args{"commit", "-m", "two words"}));
  EXPECT_EQ(expand({"UP"}), (Args{"pull", "--rebase"}));
}

TEST_F(GuardedAlias, LeavesToGitWhatGitRunsOtherwiseOrRefuses) {
  alias("st", "status");
  alias("status", "commit");  // a built-in's name is never an alias
  alias("sh", "!git commit -a");
  alias("loop1", "loop2");
  alias("loop2", "loop1");
  alias("self", "self -a");
  alias("env", "--git-dir=.git commit");
  alias("nopager", "--no-pager commit");
  alias("empty", "");
  alias("open", "commit 'open");
  alias("lost", "nothing-here");
  for (const Args& args : {Args{"st"}, Args{"status"}, Args{"sh"}, Args{"loop1"}, Args{"self"}, Args{"env"},
                           Args{"nopager"}, Args{"empty"}, Args{"open"}, Args{"lost"}, Args{"unknown"},
                           Args{"--no-pager", "commit"}, Args{"--version"}, Args{}}) {
    EXPECT_EQ(expand(args), std::nullopt) << ::testing::PrintToString(args);
  }
}

// git runs a git-<name> program before it looks at an alias of that name.
TEST_F(GuardedAlias, AProgramOfTheSameNameComesFirst) {
  alias("shadowed", "commit");
  const std::string bin = repo.path("bin");
  ASSERT_TRUE(platform::makeDirs(bin));
  ASSERT_TRUE(platform::writeFile(platform::joinPath(bin, "git-shadowed"), "#!/bin/sh\n", 0755));
  testsupport::ScopedEnv path("PATH", bin + ":" + platform::getEnv("PATH").value_or("/usr/bin:/bin"));
  EXPECT_EQ(expand({"shadowed"}), std::nullopt);
}

TEST_F(GuardedAlias, HelpAfterAnAliasNotesEachExpansionAsGitDoes) {
  alias("ca", "commit -a");
  alias("cc", "ca");
  auto expansion = expandGuardedAlias(repo.runner(), {"cc", "-h"});
  ASSERT_TRUE(expansion);
  EXPECT_EQ(expansion->args, (Args{"commit", "-a", "-h"}));
  EXPECT_EQ(expansion->notes, (Args{"'cc' is aliased to 'ca'", "'ca' is aliased to 'commit -a'"}));
}

}  // namespace
}  // namespace qel::cmd
