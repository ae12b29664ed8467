// The push read as git reads it: options are options wherever they stand, every ref git
// will update is what is checked whatever chose it (the new-branch shortcut, counting bases,
// submodules, the review flow), git's own words where git refuses, and one choice of remote
// for the push and its check.
#include <nlohmann/json.hpp>

#include "support/flow_sandbox.hpp"
#include "support/matchers.hpp"

namespace qel::testing {
namespace {

using nlohmann::json;

// The server has main with README.md; the push limit is 10 lines for alice, who may push.
class PushReading : public ::testing::Test {
 protected:
  // The seed goes to the bare repository by its path, around the server, so packsReceived can
  // still be expected to stay 0 in the tests.
  PushReading() {
    f.settings({{"push_limit_enabled", true}, {"push_limit_total_lines", 10}, {"ppm_create_users", {"alice"}}});
    // The server accepts push options, so that a push carrying one is git's to make.
    f.realGit({"config", "receive.advertisePushOptions", "true"}, f.bare);
    // code.c is on the server with one line: growing it by 200 counts 200 (new files do not).
    f.commitChange("code.c", "1\n", "code");
    f.realGit({"push", "-q", f.bare, "main"});
    f.realGit({"fetch", "-q", f.bare, "+refs/heads/*:refs/remotes/origin/*"});
    // Read after the push, so it holds the commit with code.c. A refused push must leave main
    // exactly here.
    seeded = f.serverRef("main");
  }

  // code.c grows by 200 lines in a new commit.
  void grow(const std::string& message = "200 lines") const { f.commitChange("code.c", "1\n" + numbered(200), message); }

  // Takes a flat list of name, value, name, value. An empty list sets nothing, and a last name
  // without a value is skipped.
  void setConfig(const std::vector<std::string>& pairs) const {
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) f.realGit({"config", pairs[i], pairs[i + 1]});
  }
  // Takes the list given to setConfig and uses only its names. Git fails when asked to unset a
  // name that is not set, so call it after setConfig with the same list.
  void unsetConfig(const std::vector<std::string>& pairs) const {
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) f.realGit({"config", "--unset-all", pairs[i]});
  }

  // Runs qel itself instead of a git command, in the work tree unless dir names another folder.
  ProcessResult check(const std::vector<std::string>& args, const std::string& dir = {}) const {
    return f.sandbox.run("qel", args, {.workdir = dir.empty() ? f.work : dir});
  }

  // code.c goes from 1 line to 201, so grow() adds 200 against the limit of 10.
  const std::string limitRefusal = " FATA push lines exceeds limit total: 200 > 10\n";
  FlowSandbox f;
  std::string seeded;
};

TEST_F(PushReading, OptionsAreOptionsWhereverTheyStand) {
  // One commit serves every line below: a refused push sends nothing, so the next one has the same
  // 200 lines to count.
  grow();
  // A tag named like the remote (one on the server would be in every clone).
  f.realGit({"tag", "origin", "HEAD~1"});
  // None of these names a ref. If an option, or the ci.skip that belongs to -o, were read as a
  // remote or refspec, the push would end in another refusal than the line limit.
  const std::vector<std::vector<std::string>> lines = {
      {"push", "-v", "origin"},
      {"push", "--no-verify", "--quiet"},
      {"push", "--porcelain", "--progress", "origin"},
      {"push", "--force-with-lease", "--force-if-includes"},
      {"push", "-o", "ci.skip"},
      {"push", "-q", "origin"},
      {"push", "origin", "-q"},
      // Options that would turn the dry run into a push, or silence its answer.
      {"push", "--no-dry-run"},
      {"push", "--no-porcelain", "--verify"},
  };
  for (const auto& line : lines) {
    SCOPED_TRACE(::testing::PrintToString(line));
    ProcessResult result = f.git(line);
    EXPECT_EQ(result.status, 1) << result;
    EXPECT_THAT(result.err, HasSubstr(limitRefusal)) << result;
    EXPECT_THAT(result.err, Not(HasSubstr("denied push ref"))) << result;
  }
  // Here main is a real refspec and is refused by name. The message must not name origin, although
  // a tag of that name exists and could be taken for a ref.
  ProcessResult atomic = f.git({"push", "--atomic", "origin", "main"});
  EXPECT_EQ(atomic.status, 1) << atomic;
  EXPECT_THAT(atomic.err, HasSubstr(" FATA denied push ref main\n")) << "the refspec, not the remote";
  EXPECT_EQ(f.packsReceived(), 0u) << "nothing reached the server";
  EXPECT_EQ(f.serverRef("main"), seeded);
  EXPECT_EQ(f.serverRef("refs/tags/origin"), "");

  // Within the limit the line goes to git as typed.
  f.settings({{"push_limit_enabled", true}, {"push_limit_total_lines", 500}});
  // The same 200 lines now fit under 500, so only the limit differs from the refused pushes above.
  ProcessResult passed = f.git({"push", "-o", "ci.skip", "-v", "origin"});
  ASSERT_EQ(passed.status, 0) << passed;
  EXPECT_EQ(f.serverRef("main"), f.head());
  EXPECT_EQ(f.pushesSent().back(), judgedInHook(routed({"push", "-o", "ci.skip", "-v", "origin"})));
}

// The config is a flat name and value list for setConfig. In the submodule test an empty one means
// the setting comes from the command line instead.
struct ShortcutCase {
  std::string name;
  std::vector<std::string> config;
};

TEST_F(PushReading, TheNewBranchShortcutOnlyWhereGitCreatesTheSameBranch) {
  // Tracking origin/main is what makes push.default=upstream send feature to main. The server has
  // no feature, so a look at the branch name alone would take this for a new branch.
  f.realGit({"checkout", "-q", "-b", "feature", "--track", "origin/main"});
  grow();
  const std::vector<ShortcutCase> cases = {
      {"push.default=upstream sends feature to main", {"push.default", "upstream"}},
      {"a configured refspec sends feature to main", {"remote.origin.push", "refs/heads/feature:refs/heads/main"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setConfig(c.config);
    ProcessResult result = f.git({"push"});
    EXPECT_EQ(result.status, 1) << result;
    EXPECT_THAT(result.err, Not(HasSubstr("push new branch directly")));
    EXPECT_THAT(result.err, HasSubstr(limitRefusal));
    // Removed before the next case, so that each setting is judged alone and the last push below
    // runs with neither.
    unsetConfig(c.config);
  }
  EXPECT_EQ(f.packsReceived(), 0u) << "nothing reached the server";
  EXPECT_EQ(f.serverRef("main"), seeded);
  EXPECT_EQ(f.serverRef("feature"), "");

  // Without any of that the branch is new on the server, and goes as it is.
  f.realGit({"branch", "-q", "--unset-upstream"});
  // The limit of 10 still stands and the branch still carries 200 lines. The push is expected to
  // succeed because the shortcut for a new branch does not apply the line limit.
  ProcessResult created = f.git({"push"});
  ASSERT_EQ(created.status, 0) << created;
  EXPECT_THAT(created.err, HasSubstr(" INFO push new branch directly\n"));
  EXPECT_EQ(f.serverRef("feature"), f.head());
}

TEST_F(PushReading, TheShortcutAsksThePushUrl) {
  // The push URL names another repository on the server, which has feature already.
  const std::string other = f.sandbox.path("other.git");
  // The branch goes to the other repository before grow(), so it exists there at the seeded commit
  // while origin's fetch URL has no feature. Asking the fetch URL would wrongly find a new branch.
  f.realGit({"checkout", "-q", "-b", "feature"});
  f.realGit({"clone", "-q", "--bare", f.bare, other});
  f.realGit({"push", "-q", other, "feature"});
  f.server.editState([&](json& state) {
    // A copy, so the edits below leave the first repository's record as it is. Both must be known
    // to the server at once.
    json record = state["repositories"][0];
    record["path"] = other;
    record["ref"] = "space/other";
    record["name"] = "other";
    record["id"] = 8;
    state["repositories"].push_back(record);
  });
  f.realGit({"config", "remote.origin.pushurl", f.server.repoUrl("space/other")});
  // Written by hand because there is no origin/feature tracking ref, and git branch
  // --set-upstream-to needs one.
  f.realGit({"config", "branch.feature.remote", "origin"});
  f.realGit({"config", "branch.feature.merge", "refs/heads/feature"});
  const std::string before = f.realGit({"rev-parse", "feature"}, other);
  grow();

  ProcessResult result = f.git({"push"});
  EXPECT_EQ(result.status, 1) << result;
  EXPECT_THAT(result.err, Not(HasSubstr("push new branch directly")));
  EXPECT_THAT(result.err, HasSubstr(limitRefusal));
  EXPECT_EQ(f.realGit({"rev-parse", "feature"}, other), before);
}

TEST_F(PushReading, ANewBranchIsCountedFromWhatTheServerHolds) {
  f.realGit({"checkout", "-q", "-b", "nb"});
  // These 200 lines are on nb only. With the wip ref below, nb's commit looks as if origin had it
  // already: counting from tracking refs would give 0 lines, not 200.
  grow();
  // A tracking ref anyone can point anywhere: the server has no such branch.
  f.realGit({"update-ref", "refs/remotes/origin/wip", "nb"});
  f.realGit({"checkout", "-q", "main"});
  // --all carries nb although main is checked out. main itself has nothing new, so the 200 lines
  // can come only from nb.
  ProcessResult result = f.git({"push", "--all"});
  EXPECT_EQ(result.status, 1) << result;
  EXPECT_THAT(result.err, HasSubstr(limitRefusal));
  EXPECT_EQ(f.serverRef("nb"), "");
}

TEST_F(PushReading, SubmodulesThatWouldGoUpAreRefusedWithTheWayOut) {
  const std::string subBare = f.sandbox.path("sub.git");
  createSeededBareRepo(subBare);
  // Git by default refuses to clone a submodule over the file protocol, so it is allowed for this
  // one command.
  f.realGit({"-c", "protocol.file.allow=always", "submodule", "add", "-q", subBare, "sub"});
  f.realGit({"commit", "-q", "-m", "add sub"});
  // The commit that adds the submodule is put on the server first, which leaves "move sub" as the
  // only commit the superproject has to push.
  f.realGit({"push", "-q", f.bare, "main"});
  f.realGit({"fetch", "-q", f.bare, "+refs/heads/*:refs/remotes/origin/*"});
  const std::string sub = f.sandbox.path("work/sub");
  f.sandbox.writeFile("work/sub/code.c", "1\n" + numbered(200));
  f.realGit({"add", "code.c"}, sub);
  // A submodule does not read the superproject's config, so the identity is given on the command
  // line.
  f.realGit({"-c", "user.name=alice", "-c", "user.email=alice@example.com", "commit", "-q", "-m", "200 lines"}, sub);
  // This records only the submodule's new commit id. The 200 lines stay in the submodule's own
  // history, where a diff of the superproject does not show them.
  f.realGit({"commit", "-q", "-a", "-m", "move sub"});
  const std::string subBefore = f.realGit({"rev-parse", "main"}, subBare);
  const std::string mainBefore = f.serverRef("main");

  const std::vector<ShortcutCase> cases = {
      {"on the command line", {}},
      {"push.recurseSubmodules", {"push.recurseSubmodules", "on-demand"}},
      {"submodule.recurse", {"submodule.recurse", "true"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setConfig(c.config);
    ProcessResult result =
        f.git(c.config.empty() ? std::vector<std::string>{"push", "--recurse-submodules=on-demand"}
                               : std::vector<std::string>{"push"});
    EXPECT_EQ(result.status, 1) << result;
    EXPECT_THAT(result.err, HasSubstr(" WARN a push that also pushes submodules cannot be checked; push each "
                                      "submodule first (git -C <submodule> push), then push with "
                                      "--recurse-submodules=check\n"));
    EXPECT_THAT(result.err, HasSubstr(" FATA denied push of submodules to origin\n"));
    unsetConfig(c.config);
  }
  EXPECT_EQ(f.realGit({"rev-parse", "main"}, subBare), subBefore);
  EXPECT_EQ(f.serverRef("main"), mainBefore);
  EXPECT_EQ(f.packsReceived(), 0u) << "nothing reached the server";

  // The way out: the submodule first, then the superproject, which has nothing left to send
  // but its own commit.
  f.realGit({"push", "-q", "origin", "main"}, sub);
  // The option refused above passes now, so what matters is whether a submodule has commits left
  // to push, not the option alone.
  ProcessResult result = f.git({"push", "--recurse-submodules=on-demand"});
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_EQ(f.serverRef("main"), f.head());
}

TEST_F(PushReading, TheReviewFlowRefusesRefsBeyondHead) {
  f.settings({{"plflow_enabled", true}});
  f.setRepo("rules", {{{"identifier", "enforced-review"}, {"pattern", {{"default", true}}}}});
  // side must exist on both ends, since push.default=matching sends only branches that do. The
  // commit made on it below gives it something to push.
  f.realGit({"push", "-q", f.bare, "main:refs/heads/side"});
  f.realGit({"fetch", "-q", f.bare, "+refs/heads/*:refs/remotes/origin/*"});
  f.realGit({"checkout", "-q", "-b", "side", "origin/side"});
  f.commitChange("side.c", "s\n", "side work");
  f.realGit({"checkout", "-q", "main"});
  f.commitChange("main.c", "m\n", "main work");
  // Annotated, because --follow-tags leaves lightweight tags out.
  f.realGit({"tag", "-a", "-m", "release", "v1"});
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> config;
    std::string refused;
  };
  // Each case would push main and one ref more, and the refusal must name that other ref.
  const std::vector<Case> cases = {
      {{"push", "--all"}, {}, "side"},
      {{"push", "--follow-tags"}, {}, "v1"},
      {{"push"}, {"push.default", "matching"}, "side"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    setConfig(c.config);
    ProcessResult result = f.git(c.args);
    EXPECT_EQ(result.status, 1) << result;
    EXPECT_THAT(result.err, HasSubstr(" WARN the review flow pushes only the current branch main; push " + c.refused +
                                      " on its own\n"));
    EXPECT_THAT(result.err, HasSubstr(" FATA denied push ref " + c.refused + "\n"));
    unsetConfig(c.config);
  }
  // The refusal comes before the review flow makes any pull.
  EXPECT_THAT(f.gitCalls("pull"), IsEmpty());
  EXPECT_EQ(f.packsReceived(), 0u) << "nothing reached the server";
}

TEST_F(PushReading, DetachedHeadAndUnbornBranchGetGitsOwnWords) {
  f.commitChange("a.c", "a\n", "work");
  f.realGit({"checkout", "-q", "--detach"});
  ProcessResult detached = f.git({"push"});
  // Plain git can run second in the same repository because the failed push changed nothing there.
  expectSameAsGit(detached, f.sandbox.runGit({"push"}, {.workdir = f.work}));
  EXPECT_EQ(detached.status, 128) << detached;
  EXPECT_THAT(detached.err, HasSubstr("fatal: You are not currently on a branch.\n"));
  ProcessResult detachedCheck = check({"check", "--push"});
  // The check exits with 1 and reports git's refusal on its standard output, where the push passes
  // on git's own 128.
  EXPECT_EQ(detachedCheck.status, 1) << detachedCheck;
  EXPECT_THAT(detachedCheck.out, HasSubstr("push of HEAD to origin:\n"));
  EXPECT_THAT(detachedCheck.out, HasSubstr("  push would be refused: fatal: You are not currently on a branch.\n"));

  const std::string empty = f.sandbox.path("empty");
  // Run from the sandbox root, as the folder does not exist until init makes it.
  f.realGit({"init", "-q", "-b", "main", empty}, f.sandbox.root());
  f.realGit({"remote", "add", "origin", f.repoUrl()}, empty);
  ProcessResult unborn = f.git({"push"}, empty);
  expectSameAsGit(unborn, f.sandbox.runGit({"push"}, {.workdir = empty}));
  EXPECT_EQ(unborn.status, 128) << unborn;
  EXPECT_THAT(unborn.err, Not(HasSubstr("invalid refspec")));
  ProcessResult unbornCheck = check({"check", "--push"}, empty);
  EXPECT_EQ(unbornCheck.status, 1) << unbornCheck;
  // An unborn branch has a name but no commit, so the report can say main where a detached head
  // leaves only HEAD.
  EXPECT_THAT(unbornCheck.out, HasSubstr("push of main to origin:\n"));
  EXPECT_THAT(unbornCheck.out, HasSubstr("  push would be refused: fatal: The current branch main has no upstream "
                                         "branch.\n"));
  EXPECT_EQ(f.packsReceived(), 0u) << "nothing reached the server";
}

TEST_F(PushReading, ThePushAndItsCheckJudgeTheSameRemote) {
  const std::string mirror = f.sandbox.path("mirror.git");
  f.realGit({"clone", "-q", "--bare", f.bare, mirror});
  f.realGit({"remote", "add", "mirror", mirror});
  f.realGit({"fetch", "-q", "mirror"});
  f.realGit({"branch", "-q", "--set-upstream-to=mirror/main"});
  // For a push, git puts branch.main.pushRemote before the upstream. Read from the upstream, the
  // remote would be mirror, a local path, and the limit would not be met.
  f.realGit({"config", "branch.main.pushRemote", "origin"});
  grow();

  ProcessResult judged = check({"check", "--push", "--json"});
  EXPECT_EQ(judged.status, 1) << judged;
  const json report = json::parse(judged.out);
  EXPECT_EQ(report["remote"], "origin") << report;
  EXPECT_EQ(report["push"]["remote"], "origin") << report;
  ProcessResult pushed = f.git({"push"});
  EXPECT_EQ(pushed.status, 1) << pushed;
  EXPECT_THAT(pushed.err, HasSubstr(limitRefusal));
}

TEST_F(PushReading, AFailingGitEndsThePushWithGitsStatusAndWords) {
  f.commitChange("a.c", "a\n", "work");
  // The server's git side is down; its API still answers.
  f.server.editState([](json& state) {
    // Only the path where git first asks for the refs answers 503, so the failure is met by git
    // itself.
    state["answers"] = json::array({{{"path", "/space/demo.git/info/refs"}, {"status", 503}, {"body", "down"}}});
  });
  ProcessResult result = f.git({"push"});
  // 128 is git's status for a fatal error. The tool's own refusals in these tests end with 1.
  EXPECT_EQ(result.status, 128) << result;
  EXPECT_THAT(result.err, HasSubstr("fatal: unable to access"));
  EXPECT_THAT(result.err, Not(HasSubstr("FATA"))) << "nothing added to git's words";
}

}  // namespace
}  // namespace qel::testing
