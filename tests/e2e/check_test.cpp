// qel check as users run it: what a commit or push would meet against the local server,
// the same verdict the flows then reach, and nothing committed, pushed or pulled meanwhile.
#include <map>

#include "support/flow_sandbox.hpp"
#include "support/matchers.hpp"

namespace qel::testing {
namespace {

using nlohmann::json;

// Each test gets a fresh sandbox with its own repository, server and settings, since gtest builds
// a new fixture object per test. seedFiles has to come before changeFiles: the changes are
// measured against the committed files, and -a takes up only tracked ones.
class Check : public ::testing::Test {
 protected:
  // An empty dir stands for the sandbox's work tree; another directory is passed to run the
  // command outside the repository.
  ProcessResult check(const std::vector<std::string>& args, const std::string& dir = {}) {
    std::vector<std::string> line = {"check"};
    line.insert(line.end(), args.begin(), args.end());
    return f.sandbox.run("qel", line, {.workdir = dir.empty() ? f.work : dir});
  }
  // Parses standard output alone, so log lines on standard error do not disturb it. The status
  // expectation is not fatal: after a mismatch the report is still parsed, and output that is not
  // JSON throws and fails the test.
  json checkJson(std::vector<std::string> args, int status) {
    args.push_back("--json");
    ProcessResult result = check(args);
    EXPECT_EQ(result.status, status) << result;
    return json::parse(result.out);
  }

  // code.c, logo.bin and CHANGELOG committed and known to the server's main.
  void seedFiles() {
    f.realGit({"rm", "-q", "README.md"});
    f.write("code.c", numbered(10));
    // The explicit length is needed because the content starts with a NUL byte, at which a string
    // built from the bare literal would end. The NUL also makes git treat the file as binary, with
    // no line counts.
    f.write("logo.bin", std::string("\0\1\2", 3));
    f.write("CHANGELOG", numbered(2));
    f.realGit({"add", "code.c", "logo.bin", "CHANGELOG"});
    f.realGit({"commit", "-q", "-m", "code"});
    f.realGit({"push", "-q", f.bare, "HEAD:refs/heads/main"});
    // The fetch names its destination, so origin/main is set whatever URL the origin remote has.
    // Later pushes are then measured from this commit.
    f.realGit({"fetch", "-q", f.bare, "main:refs/remotes/origin/main"});
  }
  // +6 -2 in code.c, plus changes that never count.
  void changeFiles() {
    f.write("code.c", "1\n2\n3\n4\n5\n6\n7\n8\nA\nB\nC\nD\nE\nF\n");
    f.write("CHANGELOG", numbered(50));
    f.write("logo.bin", std::string("\0\7\7\7", 4));
    // A file HEAD does not have is expected to stay out of the report, even when it is staged with
    // add -A.
    f.write("new.c", numbered(50));
  }

  FlowSandbox f;
};

// The same staged content is judged twice, against a limit of 3 and then of 4. With a net growth
// of 4 the first refuses and the second passes, so a growth equal to the limit is allowed.
TEST_F(Check, RefusedThenPassingWithTheCommitFlowsOwnCount) {
  seedFiles();
  f.setRepo("advanced_settings", {{"commit_limit_enabled", true}, {"commit_limit_total_lines", 3}});
  changeFiles();
  f.realGit({"add", "-A"});
  // The staged diff and HEAD are kept from before the check and compared after it, to show that it
  // changed neither the index nor the history.
  const std::string staged = f.realGit({"diff", "--cached"});
  const std::string head = f.head();

  ProcessResult refused = check({});
  EXPECT_EQ(refused.status, 1) << refused;
  EXPECT_THAT(refused.out, HasSubstr("server:     127.0.0.1:" + f.server.portText() + "\n"));
  EXPECT_THAT(refused.out, HasSubstr("repository: space/demo (remote origin, branch main)\n"));
  EXPECT_THAT(refused.out, HasSubstr("account:    alice <alice@example.com>\n"));
  EXPECT_THAT(refused.out, HasSubstr("identity:   git's user.name and user.email match the account\n"));
  EXPECT_THAT(refused.out, HasSubstr("  commit line limit: 3 (lines added minus lines deleted)\n"));
  EXPECT_THAT(refused.out, HasSubstr("    code.c     +6 -2\n"));
  // The binary file is listed as counted, but adds nothing to the total.
  EXPECT_THAT(refused.out, HasSubstr("    logo.bin   +0 -0\n"));
  EXPECT_THAT(refused.out, HasSubstr("    CHANGELOG  left out by the built-in pattern\n"));
  EXPECT_THAT(refused.out, Not(HasSubstr("new.c")));
  EXPECT_THAT(refused.out, HasSubstr("    total      +6 -2 = 4, 1 over the limit\n"));
  EXPECT_THAT(refused.out, ::testing::EndsWith("commit would be refused: commit lines exceeds limit total: 4 > 3\n"));
  // Commits made through realGit do not show up here: seedFiles has already made one, and the list
  // is still expected to be empty.
  EXPECT_THAT(f.gitCalls("commit"), IsEmpty());
  EXPECT_EQ(f.realGit({"diff", "--cached"}), staged);
  EXPECT_EQ(f.head(), head);

  // The commit itself meets the same count.
  ProcessResult commit = f.git({"commit", "-m", "too much"});
  EXPECT_EQ(commit.status, 1) << commit;
  EXPECT_THAT(commit.err, HasSubstr(" FATA commit lines exceeds limit total: 4 > 3\n"));

  // The refused commit left the index as it was, so nothing needs staging again and just the limit
  // differs.
  f.setRepo("advanced_settings", {{"commit_limit_enabled", true}, {"commit_limit_total_lines", 4}});
  ProcessResult passing = check({});
  EXPECT_EQ(passing.status, 0) << passing;
  EXPECT_THAT(passing.out, HasSubstr("    total      +6 -2 = 4, 0 left\n"));
  EXPECT_THAT(passing.out, ::testing::EndsWith("commit would pass\n"));
  ASSERT_EQ(f.git({"commit", "-q", "-m", "just right"}).status, 0);
}

// Just the name is made to differ. The check is refused with status 1, and the text and the JSON
// report give the same reason, "invalid account".
TEST_F(Check, IdentityMismatchIsShownWithTheCommitFlowsFixes) {
  f.realGit({"config", "user.name", "bob"});
  ProcessResult result = check({});
  EXPECT_EQ(result.status, 1) << result;
  EXPECT_THAT(result.out, HasSubstr("identity:   git's identity differs from the account\n"
                                    "account name does not match, local 'bob' <> remote 'alice'\n"
                                    "Invalid account and email address."));
  EXPECT_THAT(result.out, HasSubstr("  - git config user.name \"alice\"\n"));
  EXPECT_THAT(result.out, ::testing::EndsWith("commit would be refused: invalid account\n"));

  json report = checkJson({}, 1);
  EXPECT_EQ(report["reason"], "invalid account");
  EXPECT_EQ(report["identity"]["matches"], false);
  EXPECT_EQ(report["identity"]["local_name"], "bob");
  // Commands for both name and email are expected although the email still matches: first the pair
  // for this repository, then the same pair with --global.
  EXPECT_THAT(report["identity"]["fixes"].get<std::vector<std::string>>(),
              ElementsAre("git config user.name \"alice\"", "git config user.email \"alice@example.com\"",
                          "git config --global user.name \"alice\"",
                          "git config --global user.email \"alice@example.com\""));
}

// Nothing is staged after changeFiles, so the plain check and the one with --all see different
// content: an empty commit of net 0 against the tracked files' net 4.
TEST_F(Check, AllCountsWhatCommitDashAWouldAndJsonCarriesEachFile) {
  seedFiles();
  f.setRepo("advanced_settings", {{"commit_limit_enabled", true}, {"commit_limit_total_lines", 3}});
  f.write(".corvan/qelignore", "gen/\n");
  // The rule file is committed because the rules are read from HEAD; a copy in the work tree alone
  // would not apply.
  f.realGit({"add", ".corvan/qelignore"});
  f.realGit({"commit", "-q", "-m", "rules"});
  changeFiles();  // nothing staged

  json staged = checkJson({}, 0);
  EXPECT_EQ(staged["commit"]["all"], false);
  EXPECT_EQ(staged["commit"]["lines"]["files"], json::array());
  // With no files to count, the whole limit is left: 3 - 0 = 3.
  EXPECT_EQ(staged["commit"]["lines"]["left"], 3);

  json all = checkJson({"--all"}, 1);
  EXPECT_EQ(all["status"], 1);
  EXPECT_EQ(all["passes"], false);
  EXPECT_EQ(all["in_scope"], true);
  EXPECT_EQ(all["server"], "127.0.0.1:" + f.server.portText());
  EXPECT_EQ(all["repository"], "space/demo");
  EXPECT_EQ(all["account"]["uid"], "alice");
  EXPECT_EQ(all["commit"]["all"], true);
  const json& lines = all["commit"]["lines"];
  EXPECT_EQ(lines["state"], "checked");
  EXPECT_EQ(lines["limit"], 3);
  EXPECT_EQ(lines["added"], 6);
  EXPECT_EQ(lines["deleted"], 2);
  EXPECT_EQ(lines["net"], 4);
  // What is left goes negative past the limit: 3 - 4 = -1, which the text form words as "1 over
  // the limit".
  EXPECT_EQ(lines["left"], -1);
  std::map<std::string, json> files;
  for (const auto& file : lines["files"]) files[file["path"]] = file;
  // The three are code.c, logo.bin and CHANGELOG; new.c is untracked, so -a does not take it up.
  // The size is checked before the lookups below, because operator[] would insert a missing path.
  EXPECT_EQ(files.size(), 3u) << lines;
  EXPECT_EQ(files["code.c"]["counted"], true);
  EXPECT_EQ(files["code.c"]["added"], 6);
  EXPECT_EQ(files["CHANGELOG"]["counted"], false);
  EXPECT_EQ(files["CHANGELOG"]["left_out_by"], "pattern");
  EXPECT_EQ(all["commit"]["refusal"], "commit lines exceeds limit total: 4 > 3");
  EXPECT_EQ(all["reason"], "commit lines exceeds limit total: 4 > 3");
  // The push part is null unless --push is given.
  EXPECT_EQ(all["push"], nullptr);

  // An ignore rule, once committed, leaves its files out of the count as it does for the commit.
  f.write("gen/big.c", numbered(2));
  // The file is committed small first, so that its growth is a change to a tracked file. The
  // commit takes just what is staged and leaves the edits from changeFiles in the work tree.
  f.realGit({"add", "gen/big.c"});
  f.realGit({"commit", "-q", "-m", "generated"});
  f.write("gen/big.c", numbered(40));
  // A limit of 4 leaves no room beyond code.c's net 4. If gen/big.c counted, its growth from 2 to
  // 40 lines would add 38, and the check would refuse at 42.
  f.setRepo("advanced_settings", {{"commit_limit_enabled", true}, {"commit_limit_total_lines", 4}});
  json ruled = checkJson({"-a"}, 0);
  for (const auto& file : ruled["commit"]["lines"]["files"]) {
    if (file["path"] != "gen/big.c") continue;
    EXPECT_EQ(file["left_out_by"], "rule");
    EXPECT_EQ(file["rule"], "gen/");
    EXPECT_EQ(file["rule_line"], 1);
  }
  EXPECT_EQ(ruled["commit"]["lines"]["net"], 4);
  EXPECT_THAT(f.gitCalls("commit"), IsEmpty());
}

TEST_F(Check, PushOfANewBranchGoesDirectly) {
  // A limit of 0 and a pusher list without alice are set so that the passing report shows neither
  // is applied to a branch the server does not have yet.
  f.settings({{"push_limit_enabled", true}, {"push_limit_total_lines", 0}, {"ppm_create_users", {"bob"}}});
  f.realGit({"checkout", "-q", "-b", "feature"});
  f.commitChange("f.c", numbered(20), "feature work");
  json report = checkJson({"--push"}, 0);
  const json& push = report["push"];
  EXPECT_EQ(push["remote"], "origin");
  EXPECT_EQ(push["branch"], "feature");
  EXPECT_EQ(push["new_branch"], true);
  EXPECT_EQ(push["lines"]["state"], "new branch");
  EXPECT_EQ(push["commands"], json::array({"git push -u origin feature"}));
  EXPECT_EQ(push["ref"], "refs/heads/feature");
  EXPECT_EQ(push["passes"], true);

  ProcessResult text = check({"--push"});
  EXPECT_EQ(text.status, 0) << text;
  EXPECT_THAT(text.out, HasSubstr("push of feature to origin:\n"
                                  "  new branch: pushed as it is, without checks or hooks\n"
                                  "  runs: git push -u origin feature\n"
                                  "  HEAD goes to: refs/heads/feature\n"
                                  "  push would pass\n"));
  // The report names the ref the push would create, while the server still has no such branch.
  EXPECT_EQ(f.serverRef("feature"), "");
  EXPECT_THAT(f.pushesSent(), IsEmpty()) << "git was asked, nothing was sent";
}

TEST_F(Check, PushWithTheReviewFlowNamesTheRefAndTheAllowedPushers) {
  seedFiles();
  f.settings({{"plflow_enabled", true},
            {"push_limit_enabled", true},
            {"push_limit_total_lines", 2},
            {"ppm_create_users", {"bob"}}});
  // The rule's pattern covers the default branch, so main is covered and the dev branch used
  // further down is not.
  f.setRepo("rules", {{{"identifier", "enforced-review"}, {"pattern", {{"default", true}}}}});
  // code.c grows from 10 to 13 lines, net 3 against a limit of 2. The growth of CHANGELOG is left
  // out by the built-in pattern, as it is for a commit.
  f.write("code.c", numbered(13));
  f.write("CHANGELOG", numbered(30));
  f.realGit({"commit", "-q", "-a", "-m", "growth"});

  json refused = checkJson({"--push"}, 1);
  const json& push = refused["push"];
  EXPECT_EQ(push["new_branch"], false);
  EXPECT_EQ(push["lines"]["net"], 3);
  EXPECT_EQ(push["lines"]["limit"], 2);
  EXPECT_EQ(push["allowed_users"], json::array({"bob"}));
  // Two things stand against this push, the line limit and the pusher list. Both are reported, but
  // the reason is the one the push flow would meet first.
  EXPECT_EQ(push["allowed"], false);
  EXPECT_EQ(push["review_flow"], true);
  EXPECT_EQ(push["review_covered"], true);
  EXPECT_EQ(push["commands"], json::array({"git pull --no-rebase origin main", "git push origin HEAD:refs/for/main#alice"}));
  EXPECT_EQ(push["ref"], "refs/for/main#alice");
  // The first refusal the push flow meets is the line limit's.
  EXPECT_EQ(refused["reason"], "push lines exceeds limit total: 3 > 2");
  ProcessResult pushed = f.git({"push"});
  EXPECT_EQ(pushed.status, 1) << pushed;
  EXPECT_THAT(pushed.err, HasSubstr(" FATA push lines exceeds limit total: 3 > 2\n"));

  // With the limit raised to 3 the net growth of 3 fits, so the pusher list becomes the reason for
  // the refusal.
  f.settings({{"plflow_enabled", true},
            {"push_limit_enabled", true},
            {"push_limit_total_lines", 3},
            {"ppm_create_users", {"bob"}}});
  json denied = checkJson({"--push"}, 1);
  EXPECT_EQ(denied["reason"], "push denied for user alice on branch main by ppmCreateUser");

  f.settings({{"plflow_enabled", true},
            {"push_limit_enabled", true},
            {"push_limit_total_lines", 3},
            {"ppm_create_users", {"bob", "alice"}}});
  f.realGit({"checkout", "-q", "-b", "dev"});
  // The server and the tracking ref both get dev at the current commit, so it is not taken for a
  // new branch and has no growth to count.
  f.realGit({"push", "-q", f.bare, "dev"});
  f.realGit({"fetch", "-q", f.bare, "dev:refs/remotes/origin/dev"});
  // Counted just before the check, so that pushes made earlier in the test do not matter.
  const size_t sentBefore = f.pushesSent().size();
  ProcessResult passing = check({"--push"});
  EXPECT_EQ(passing.status, 0) << passing;
  // One string spans the lines to pin their order as well, with the pull before the push. As the
  // rule does not cover dev, the target is a branch under user/alice and not a refs/for ref.
  EXPECT_THAT(passing.out, HasSubstr("  allowed pushers: bob, alice\n"
                                     "  review flow: on; the enforced-review rule does not cover the branch\n"
                                     "  runs: git pull --no-rebase origin dev\n"
                                     "  runs: git push origin HEAD:user/alice/dev\n"
                                     "  HEAD goes to: refs/heads/user/alice/dev\n"
                                     "  push would pass\n"));
  EXPECT_THAT(passing.out, ::testing::EndsWith("push would pass\n"));
  EXPECT_THAT(f.gitCalls("pull"), IsEmpty());
  EXPECT_EQ(f.pushesSent().size(), sentBefore) << "git was asked, nothing was sent";
  EXPECT_EQ(f.serverRef("refs/heads/user/alice/dev"), "");
}

TEST_F(Check, HooksAreListedAndRunOnlyWhenAsked) {
  // The hook is made to fail, so the passing check that follows shows that listing a hook does not
  // run it.
  f.enablePluginHook("lint", "pre-commit", "echo checked; exit 3");
  ProcessResult listed = check({});
  EXPECT_EQ(listed.status, 0) << listed;
  EXPECT_THAT(listed.out, HasSubstr("plugins:\n  lint pre-commit: runs\n"));
  EXPECT_THAT(listed.err, Not(HasSubstr("execute hook")));

  // The hook's exit status 3 appears in the message, while the command itself exits with 1 as for
  // other refusals. Hook output goes to standard error and the verdict to standard output.
  ProcessResult ran = check({"--hooks"});
  EXPECT_EQ(ran.status, 1) << ran;
  EXPECT_THAT(ran.err, HasSubstr("=======> execute hook lint.pre-commit <=======\n---> checked\n"));
  EXPECT_THAT(ran.out, HasSubstr("\npre-commit hooks failed: exit status 3\n"
                                 "commit would be refused: pre-commit hooks failed: exit status 3\n"));

  f.enablePluginHook("lint", "pre-commit", "echo fine");
  ProcessResult passed = check({"--hooks"});
  EXPECT_EQ(passed.status, 0) << passed;
  EXPECT_THAT(passed.err, HasSubstr("=======> execute hook lint.pre-commit <=======\n---> fine\n"));
  EXPECT_THAT(passed.out, HasSubstr("pre-commit hooks: passed\ncommit would pass\n"));

  // A push check lists the pre-commit hook as well as the pre-push one. The plugin has no pre-push
  // hook, which is reported as a state and does not stop the push from passing.
  json pushing = checkJson({"--push"}, 0);
  EXPECT_THAT(pushing["plugins"],
              ElementsAre(json{{"name", "lint"}, {"hook", "pre-commit"}, {"state", "runs"}, {"runs", true}, {"detail", ""}},
                          json{{"name", "lint"},
                               {"hook", "pre-push"},
                               {"state", "no such hook"},
                               {"runs", false},
                               {"detail", ""}}));
  // Null because --hooks was not given, which keeps "not run" apart from a result.
  EXPECT_EQ(pushing["hooks_run"], nullptr);
}

TEST_F(Check, OutOfScopeSaysSoAndPasses) {
  // The configuration now names another host, so origin is on no configured server. The check
  // passes with status 0 and asks the server nothing.
  f.configure("elsewhere.example");
  ProcessResult result = check({});
  EXPECT_EQ(result.status, 0) << result;
  EXPECT_EQ(result.out,
            "not on a configured server (remote origin is on no configured server): git commit and git push run as "
            "plain git here\n");
  json report = checkJson({"--push"}, 0);
  EXPECT_EQ(report["in_scope"], false);
  EXPECT_EQ(report["passes"], true);
  EXPECT_THAT(f.takeRequests("api"), IsEmpty());
}

// Status 2 means that no verdict could be reached, as opposed to 1 for a refusal. In the JSON
// report passes is false then too.
TEST_F(Check, CannotCheckOutsideARepositoryOrWithoutTheServer) {
  ProcessResult outside = check({}, f.sandbox.root());
  EXPECT_EQ(outside.status, 2) << outside;
  EXPECT_EQ(outside.out, "");
  EXPECT_THAT(outside.err, HasSubstr("cannot check: not in a git repository: fatal: not a git repository"));

  f.sandbox.writeConfig(configYaml(f.recorder.path(),
                                   "    - host: 127.0.0.1\n      port: \"1\"\n      protocol: http\n"
                                   "      username: alice\n      password: tok-alice\n      api_version: v1\n"));
  // Origin has to move to the same address as the configured server; a remote on no configured
  // server would be out of scope and pass with 0.
  f.realGit({"remote", "set-url", "origin", "http://127.0.0.1:1/space/demo.git"});
  // Called without checkJson because standard error is examined too: the reason is expected there
  // and in the report.
  ProcessResult unreachable = check({"--json"});
  EXPECT_EQ(unreachable.status, 2) << unreachable;
  EXPECT_THAT(unreachable.err, HasSubstr("cannot check: cannot ask 127.0.0.1:1: "));
  json report = json::parse(unreachable.out);
  EXPECT_EQ(report["status"], 2);
  EXPECT_EQ(report["passes"], false);
  EXPECT_THAT(report["reason"].get<std::string>(), HasSubstr("cannot ask 127.0.0.1:1: "));
}

TEST_F(Check, IsNoCommandUnderTheGitName) {
  // Through f.git the word is treated as a git subcommand, and git's own error for an unknown one
  // is expected.
  ProcessResult result = f.git({"check"});
  EXPECT_EQ(result.status, 1) << result;
  EXPECT_THAT(result.err, HasSubstr("'check' is not a git command"));
}

}  // namespace
}  // namespace qel::testing
