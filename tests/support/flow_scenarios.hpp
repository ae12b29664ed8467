// Flow scenarios that run the same on every build: each takes the build's flow setting
// (a FlowSetting of its own sandbox) and states what the tool must do there.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/flow_setting.hpp"

namespace qel::testing {

// Pushing is refused while the allowed pushers leave alice out, and goes through once they
// name her.
template <class Setting>
void expectOnlyAllowedUsersMayPush(Setting& f) {
  using ::testing::HasSubstr;
  const std::string seeded = f.serverRef("main");
  f.commitChange("a.c", "a\n", "work");
  f.settings({{"ppm_create_users", {"bob", "carol"}}});
  ProcessResult refused = f.git({"push"});
  EXPECT_EQ(refused.status, 1) << refused;
  EXPECT_THAT(refused.err, HasSubstr(" FATA push denied for user alice on branch main by ppmCreateUser\n"));
  EXPECT_EQ(f.serverRef("main"), seeded);

  f.settings({{"ppm_create_users", {"bob", "alice"}}});
  ProcessResult allowed = f.git({"push"});
  ASSERT_EQ(allowed.status, 0) << allowed;
  EXPECT_EQ(f.serverRef("main"), f.head());
}

// An ignore rule staged together with the growth it would leave out does not count yet:
// the commit is refused. Committed first, the rule leaves the file out of the next commit.
// first: the refused commit's result, for checks of the build's own.
template <class Setting>
void expectIgnoreRuleTakesEffectOnceCommitted(Setting& f, ProcessResult& first) {
  using ::testing::HasSubstr;
  f.commitChange("gen/big.c", numbered(2), "generated");
  f.settings({{"commit_limit_enabled", true}, {"commit_limit_total_lines", 0}});
  f.write(".corvan/qelignore", "# generated code\ngen/\n");
  f.write("gen/big.c", numbered(40));
  f.realGit({"add", "-A"});
  first = f.git({"commit", "-m", "rules and growth"});
  EXPECT_EQ(first.status, 1) << first;
  EXPECT_THAT(first.err, HasSubstr(" FATA commit lines exceeds limit total: 38 > 0\n"));

  f.realGit({"reset", "-q"});
  f.realGit({"add", ".corvan/qelignore"});
  ASSERT_EQ(f.git({"commit", "-q", "-m", "rules first"}).status, 0);
  ProcessResult second = f.git({"commit", "-q", "-a", "-m", "growth"});
  ASSERT_EQ(second.status, 0) << second;
  EXPECT_THAT(second.err, HasSubstr(" INFO commit line validator ignore file gen/big.c\n"));
  EXPECT_EQ(f.lastSubject(), "growth\n");
}

// Under a push line limit of two: a commit adding code.c (new files never count) that the
// server and the tracking branch know, then one growing it by three lines, with the extra
// files written too. The push to come measures the growth against the tracking branch.
template <class Setting>
void growKnownFileUnderPushLimit(Setting& f, const std::vector<std::pair<std::string, std::string>>& extra = {}) {
  f.settings({{"push_limit_enabled", true}, {"push_limit_total_lines", 2}});
  f.commitChange("code.c", "1\n", "new file");
  f.write("code.c", "1\n2\n3\n4\n");
  for (const auto& [file, content] : extra) f.write(file, content);
  f.realGit({"commit", "-q", "-a", "-m", "growth"});
  f.realGit({"push", "-q", f.bare, "HEAD~1:refs/heads/main"});
  f.realGit({"fetch", "-q", f.bare, "main:refs/remotes/origin/main"});
}

}  // namespace qel::testing
