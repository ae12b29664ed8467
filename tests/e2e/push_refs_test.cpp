// Every ref a push changes on the server is checked, however the command line names it:
// tags by name, branches through --all, push.default=matching, remote.<name>.push, new
// branches and forced updates; deletions and mirrors are refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include "support/flow_sandbox.hpp"

namespace qel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using nlohmann::json;

// The server has main and side with code.c of one line; locally side adds 200 lines to it,
// main adds one, and the tag v1.0 names main's new commit. The push limit is 50 lines.
class PushRefs : public ::testing::Test {
 protected:
  explicit PushRefs(const std::string& apiVersion = "v1") : f(apiVersion) {
    f.setRepo("advanced_settings",
              {{"push_limit_enabled", true}, {"push_limit_total_lines", 50}, {"ppm_create_users", {"alice"}}});
    commit("code.c", "1\n", "code");
    f.realGit({"push", "-q", f.bare, "main:refs/heads/main", "main:refs/heads/side", "main:refs/heads/gone"});
    f.realGit({"fetch", "-q", "--prune", f.bare, "+refs/heads/*:refs/remotes/origin/*"});
    base = f.head();
    f.realGit({"checkout", "-q", "-b", "side"});
    commit("code.c", "1\n" + numbered(200), "side grows by 200 lines");
    f.realGit({"checkout", "-q", "-b", "fresh"});
    f.realGit({"checkout", "-q", "main"});
    commit("code.c", "1\n2\n", "main grows by one line");
    f.realGit({"tag", "v1.0"});
  }

  void commit(const std::string& file, const std::string& content, const std::string& message) {
    f.sandbox.writeFile("work/" + file, content);
    f.realGit({"add", file});
    f.realGit({"commit", "-q", "-m", message});
  }

  FlowSandbox f;
  std::string base;
};

struct RefusedCase {
  std::string name;
  std::vector<std::string> config;  // git config NAME VALUE pairs set before the push
  std::vector<std::string> args;
  std::string refusal;  // the line that ends the push
};

TEST_F(PushRefs, EveryRefThePushChangesIsCheckedOrTheWholePushIsRefused) {
  const std::vector<RefusedCase> cases = {
      {"a branch named after a tag", {}, {"push", "origin", "v1.0", "main"}, " FATA denied push ref main\n"},
      {"a branch named with a tag as src:dst", {}, {"push", "origin", "v1.0", "side:main"}, " FATA denied push ref side:main\n"},
      {"--all carries side", {}, {"push", "--all"}, " FATA push lines exceeds limit total: 200 > 50\n"},
      {"push.default=matching carries side",
       {"push.default", "matching"},
       {"push"},
       " FATA push lines exceeds limit total: 200 > 50\n"},
      {"remote.origin.push names side",
       {"remote.origin.push", "refs/heads/side:refs/heads/side"},
       {"push"},
       " FATA push lines exceeds limit total: 200 > 50\n"},
      {"a configured refspec creates a new branch",
       {"remote.origin.push", "refs/heads/fresh:refs/heads/fresh"},
       {"push", "origin"},
       " FATA push lines exceeds limit total: 200 > 50\n"},
      {"a configured refspec moves main to side's commit",
       {"remote.origin.push", "+refs/heads/side:refs/heads/main"},
       {"push"},
       " FATA push lines exceeds limit total: 200 > 50\n"},
      {"--mirror", {}, {"push", "--mirror"}, " FATA denied push ref --mirror\n"},
      {"a mirror remote", {"remote.origin.mirror", "true"}, {"push"}, " FATA denied push ref --mirror\n"},
      {"--prune deletes a branch",
       {"remote.origin.push", "refs/heads/*:refs/heads/*"},
       {"push", "--prune"},
       " FATA denied push ref gone\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t i = 0; i + 1 < c.config.size(); i += 2) f.realGit({"config", c.config[i], c.config[i + 1]});
    const size_t sentBefore = f.packsReceived();
    ProcessResult result = f.git(c.args);
    EXPECT_EQ(result.status, 1) << result;
    EXPECT_THAT(result.err, HasSubstr(c.refusal)) << result;
    EXPECT_EQ(f.packsReceived(), sentBefore) << "nothing reached the server";
    EXPECT_EQ(f.serverRef("main"), base);
    EXPECT_EQ(f.serverRef("side"), base);
    EXPECT_EQ(f.serverRef("fresh"), "");
    EXPECT_EQ(f.serverRef("refs/tags/v1.0"), "");
    EXPECT_NE(f.serverRef("gone"), "");
    for (size_t i = 0; i + 1 < c.config.size(); i += 2) f.realGit({"config", "--unset-all", c.config[i]});
  }
}

TEST_F(PushRefs, WhatPassesIsPushedAsTyped) {
  // Tags go as they are; the branch they were made on stays where it was.
  ProcessResult tags = f.git({"push", "--tags"});
  ASSERT_EQ(tags.status, 0) << tags;
  EXPECT_EQ(f.serverRef("refs/tags/v1.0"), f.head());
  EXPECT_EQ(f.serverRef("main"), base);

  // --all, once side is within the limit, moves every branch after each was counted.
  f.realGit({"branch", "-D", "fresh"});
  f.realGit({"checkout", "-q", "side"});
  commit("code.c", "1\n2\n", "side shrinks back");
  f.realGit({"checkout", "-q", "main"});
  ProcessResult all = f.git({"push", "--all"});
  ASSERT_EQ(all.status, 0) << all;
  EXPECT_THAT(all.err, HasSubstr(" INFO push line validator check file code.c, add: 1 del: 0\n"));
  EXPECT_EQ(f.serverRef("main"), f.head());
  EXPECT_EQ(f.serverRef("side"), f.realGit({"rev-parse", "side"}));
  EXPECT_EQ(f.pushesSent().back().back(), "--all");
}

TEST_F(PushRefs, TheRemoteIsTheOneGitPushesTo) {
  // main tracks a local mirror; pushes go to the server by remote.pushDefault or by name.
  const std::string mirror = f.sandbox.path("mirror.git");
  f.realGit({"clone", "-q", "--bare", f.bare, mirror});
  f.realGit({"remote", "add", "mirror", mirror});
  f.realGit({"fetch", "-q", "mirror"});
  f.realGit({"branch", "-q", "--set-upstream-to=mirror/main"});
  f.setRepo("advanced_settings", {{"ppm_create_users", {"bob"}}});
  const std::string refusal = " FATA push denied for user alice on branch main by ppmCreateUser\n";

  f.realGit({"config", "remote.pushDefault", "origin"});
  ProcessResult byDefault = f.git({"push"});
  EXPECT_EQ(byDefault.status, 1) << byDefault;
  EXPECT_THAT(byDefault.err, HasSubstr(refusal));
  f.realGit({"config", "--unset", "remote.pushDefault"});

  f.realGit({"config", "branch.main.pushRemote", "origin"});
  ProcessResult byBranch = f.git({"push"});
  EXPECT_EQ(byBranch.status, 1) << byBranch;
  EXPECT_THAT(byBranch.err, HasSubstr(refusal));
  f.realGit({"config", "--unset", "branch.main.pushRemote"});

  for (const auto& args : std::vector<std::vector<std::string>>{{"push", f.repoUrl(), "main"},
                                                                {"push", "--repo=" + f.repoUrl()}}) {
    ProcessResult byUrl = f.git(args);
    EXPECT_EQ(byUrl.status, 1) << byUrl;
    EXPECT_THAT(byUrl.err, HasSubstr(" FATA denied push to " + f.repoUrl() + "\n"));
  }
  EXPECT_EQ(f.serverRef("main"), base);
  EXPECT_EQ(f.pushesSent().size(), 0u);

  // The mirror itself is off every server: plain git.
  ProcessResult plain = f.git({"push", "-q", "mirror", "main"});
  EXPECT_EQ(plain.status, 0) << plain;
}

class PushRefsV2 : public PushRefs {
 protected:
  PushRefsV2() : PushRefs("v2") {}
};

TEST_F(PushRefsV2, EachBranchIsJudgedByItsOwnSettings) {
  // A version 2 server answers settings branch by branch: side may be pushed by bob only.
  f.setRepo("branch_permissions", {{"main", {{"ppmCreateUser", {"alice"}}, {"pushLine", 50}}},
                                   {"side", {{"ppmCreateUser", {"bob"}}, {"pushLine", 500}}},
                                   {"fresh", {{"pushLine", 10}}}});
  f.realGit({"checkout", "-q", "fresh"});
  commit("code.c", "1\n2\n3\n", "fresh shrinks to two lines over the base");
  f.realGit({"checkout", "-q", "main"});
  ProcessResult result = f.git({"push", "--all"});
  EXPECT_EQ(result.status, 1) << result;
  // side's 200 lines are within its own limit; its pushers are not.
  EXPECT_THAT(result.err, HasSubstr(" FATA push denied for user alice on branch side by ppmCreateUser\n"));
  EXPECT_EQ(f.serverRef("main"), base);
  EXPECT_EQ(f.serverRef("side"), base);
  EXPECT_EQ(f.serverRef("fresh"), "");
}

}  // namespace
}  // namespace qel::testing
