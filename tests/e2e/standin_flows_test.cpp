// The guarded flows as git's stand-in: git's own options before the command word, git's
// completion and help machinery, clone operands as git reads them, remote forms qel does
// not model, dry runs, amends and linked worktrees.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/flow_sandbox.hpp"

namespace qel::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class StandIn : public ::testing::Test {
 protected:
  void commitChange(const std::string& file, const std::string& content, const std::string& message) {
    f.sandbox.writeFile("work/" + file, content);
    f.realGit({"add", file});
    f.realGit({"commit", "-q", "-m", message});
  }
  // Every recorded git call holding word anywhere.
  std::vector<std::vector<std::string>> callsWith(const std::string& word) const {
    std::vector<std::vector<std::string>> found;
    for (const auto& call : f.recorder.calls()) {
      if (std::find(call.begin(), call.end(), word) != call.end()) found.push_back(call);
    }
    return found;
  }

  FlowSandbox f;
};

TEST_F(StandIn, GlobalOptionsBeforeTheCommandKeepItGuardedAndStayInFront) {
  f.realGit({"config", "user.name", "bob"});
  f.sandbox.writeFile("work/a.c", "a\n");
  f.realGit({"add", "a.c"});
  const std::string before = f.head();
  for (const std::vector<std::string>& leading :
       {std::vector<std::string>{"--no-pager"}, {"-P"}, {"--no-optional-locks", "--literal-pathspecs"},
        {"--git-dir", f.work + "/.git"}, {"--work-tree=" + f.work}}) {
    std::vector<std::string> args = leading;
    args.insert(args.end(), {"commit", "-m", "refused"});
    ProcessResult refused = f.git(args);
    EXPECT_EQ(refused.status, 1) << refused;
    EXPECT_THAT(refused.out, HasSubstr("account name does not match, local 'bob' <> remote 'alice'\n"));
    EXPECT_THAT(refused.err, HasSubstr(" FATA invalid account\n"));
  }
  EXPECT_THAT(callsWith("commit"), IsEmpty());
  EXPECT_EQ(f.head(), before);

  // A push naming a branch is refused as a guarded push, not passed through.
  ProcessResult push = f.git({"--no-pager", "push", "origin", "HEAD:main"});
  EXPECT_EQ(push.status, 1) << push;
  EXPECT_THAT(push.err, HasSubstr(" FATA denied push ref HEAD:main\n"));
  EXPECT_THAT(callsWith("push"), IsEmpty());

  // From outside the repository: -C and -c stay before the sub-command of every git run.
  f.realGit({"config", "user.name", "alice"});
  const size_t earlier = f.recorder.calls().size();
  ProcessResult made = f.git({"-C", "work", "-c", "x.y=z", "commit", "-q", "-m", "made"}, f.sandbox.root());
  ASSERT_EQ(made.status, 0) << made;
  EXPECT_EQ(f.realGit({"log", "-1", "--format=%s"}), "made\n");
  const std::vector<std::string> expected = {"-C", "work", "-c", "x.y=z", "commit", "-q", "-m", "made"};
  EXPECT_THAT(f.recorder.calls(), Contains(expected));
  const auto calls = f.recorder.calls();
  ASSERT_GT(calls.size(), earlier);
  for (size_t i = earlier; i < calls.size(); ++i) {
    const auto& call = calls[i];
    const std::vector<std::string> front(call.begin(), call.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(4, call.size())));
    EXPECT_EQ(front, (std::vector<std::string>{"-C", "work", "-c", "x.y=z"})) << ::testing::PrintToString(call);
  }
}

TEST_F(StandIn, CompletionAndHelpMachineryReachesGit) {
  f.realGit({"config", "user.name", "bob"});  // a guarded run would refuse
  const std::vector<std::vector<std::string>> cases = {
      {"commit", "--git-completion-helper"}, {"push", "--git-completion-helper"},
      {"clone", "--git-completion-helper"},  {"pull", "--git-completion-helper"},
      {"--list-cmds=main"},                  {"commit", "-h"},
      {"push", "-h"},                        {"help", "-a"},
      {"help", "-g"},                        {"-c", "k=v", "help", "-g"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    ProcessResult through = f.git(args);
    ProcessResult real = f.sandbox.runGit(args, {.workdir = f.work});
    EXPECT_EQ(through.status, real.status) << through;
    EXPECT_EQ(through.out, real.out);
    EXPECT_EQ(through.err, real.err);
  }
  EXPECT_THAT(f.takeRequests("api"), IsEmpty());
  EXPECT_THAT(f.recorder.calls(),
              Contains(std::vector<std::string>{"-c", "k=v", "help", "-g"}));
}

TEST_F(StandIn, CompletionScriptsOfBothNamesLoadTogether) {
  ProcessResult git = f.git({"completion", "bash"});
  ProcessResult tool = f.sandbox.run("qel", {"completion", "bash"});
  ASSERT_EQ(git.status, 0) << git;
  ASSERT_EQ(tool.status, 0) << tool;
  EXPECT_THAT(git.out, HasSubstr("complete -o default -F _qel_git_complete 'git'\n"));
  EXPECT_THAT(tool.out, HasSubstr("complete -o default -F _qel_complete 'qel'\n"));
  // Loaded together in one shell, each name keeps its own words.
  const std::string script = git.out + tool.out +
                             "COMP_WORDS=(qel pl); COMP_CWORD=1; _qel_complete; echo \"qel:${COMPREPLY[*]}\"\n"
                             "COMP_WORDS=(git compl); COMP_CWORD=1; _qel_git_complete; echo \"git:${COMPREPLY[*]}\"\n";
  f.sandbox.writeFile("both.sh", script);
  ProcessResult shell = runProgram("/bin/bash", {f.sandbox.path("both.sh")}, f.sandbox.environment());
  ASSERT_EQ(shell.status, 0) << shell;
  EXPECT_EQ(shell.out, "qel:plugin\ngit:completion\n");
}

TEST_F(StandIn, CloneFindsTheRepositoryOperandAsGitDoes) {
  const std::string root = f.sandbox.root();
  // Local paths and file:// are plain git with the arguments as typed.
  ProcessResult local = f.git({"clone", "-q", "work", "dst"}, root);
  ASSERT_EQ(local.status, 0) << local;
  EXPECT_EQ(f.realGit({"rev-parse", "HEAD"}, f.sandbox.path("dst")), f.head());
  ProcessResult bare = f.git({"clone", "-q", "--bare", ".", "bare.git"});
  ASSERT_EQ(bare.status, 0) << bare;
  EXPECT_EQ(f.realGit({"rev-parse", "HEAD"}, f.work + "/bare.git"), f.head());
  ProcessResult file = f.git({"clone", "-q", "--template=", "-o", "up", "file://" + f.bare, "viafile"}, root);
  ASSERT_EQ(file.status, 0) << file;
  EXPECT_EQ(f.realGit({"remote"}, f.sandbox.path("viafile")), "up\n");
  EXPECT_THAT(f.takeRequests("api"), IsEmpty());

  // A server URL after options with values is still cloned with the tool's credentials.
  f.takeRequests("git");
  ProcessResult guarded = f.git({"clone", "-q", "-b", "main", "--depth", "1", "-c", "a.b=c", f.repoUrl(), "d"}, root);
  ASSERT_EQ(guarded.status, 0) << guarded;
  EXPECT_THAT(guarded.err, HasSubstr(" INFO clone with qel\n"));
  expectRoutedRequests(f.takeRequests("git"));
  EXPECT_EQ(f.realGit({"config", "a.b"}, f.sandbox.path("d")), "c\n");

  // Only a clone without any repository operand is the tool's own error.
  ProcessResult none = f.git({"clone", "--depth", "1"}, root);
  EXPECT_EQ(none.status, 1) << none;
  EXPECT_THAT(none.err, HasSubstr("no clone url specified"));
}

TEST_F(StandIn, RemotesTheToolDoesNotModelNeverBreakGit) {
  // user@host:path with a user other than git is an ssh address, not a fatal one.
  f.realGit({"remote", "add", "mirror", "alice@elsewhere.example:group/repo.git"});
  f.realGit({"remote", "add", "folder", f.bare});
  ProcessResult status = f.git({"status", "--short"});
  ProcessResult real = f.sandbox.runGit({"status", "--short"}, {.workdir = f.work});
  EXPECT_EQ(status.status, 0) << status;
  EXPECT_EQ(status.err, real.err) << "a pass-through leaves git's stderr alone";
  EXPECT_EQ(status.out, real.out);

  // Remotes that cannot be on the configured server are none of the guarded flows'
  // business either: not a word of them.
  ProcessResult commit = f.git({"commit", "-q", "--allow-empty", "-m", "x"});
  EXPECT_EQ(commit.status, 0) << commit;
  EXPECT_THAT(commit.err, Not(HasSubstr("WARN")));

  // One on the server that is no repository URL the tool reads is named, in plain words.
  f.realGit({"remote", "add", "odd", f.server.baseUrl() + "/demo"});
  ProcessResult warned = f.git({"commit", "-q", "--allow-empty", "-m", "x"});
  EXPECT_EQ(warned.status, 0) << warned;
  EXPECT_THAT(warned.err, HasSubstr(" WARN parse remote failed for remote odd: " + f.server.baseUrl() +
                                    "/demo is on the configured server 127.0.0.1:" + f.server.portText() +
                                    " but is not a repository URL qel can read: its path should end in "
                                    "<group>/<name>.git\n"));
  EXPECT_THAT(warned.err, Not(HasSubstr("(?P<")));

  // origin itself in the scp form with another user on the configured server.
  f.realGit({"remote", "set-url", "origin", "alice@" + f.server.host() + ":space/demo.git"});
  ProcessResult routed = f.git({"log", "-1", "--format=%s"});
  EXPECT_EQ(routed.status, 0) << routed;
  EXPECT_EQ(routed.out, "x\n");
  EXPECT_THAT(routed.err, Not(HasSubstr("unsupported protocol")));
}

TEST_F(StandIn, DryRunsChangeNothingOnAnyPath) {
  const std::string seeded = f.serverRef("main");
  // A new branch.
  f.realGit({"checkout", "-q", "-b", "feature"});
  commitChange("a.c", "a\n", "feature work");
  for (const char* flag : {"--dry-run", "-n"}) {
    ProcessResult dry = f.git({"push", flag});
    ASSERT_EQ(dry.status, 0) << dry;
    EXPECT_THAT(dry.err, HasSubstr(" INFO push new branch directly\n"));
    EXPECT_EQ(f.serverRef("feature"), "");
    EXPECT_THAT(f.sandbox.runGit({"config", "branch.feature.remote"}, {.workdir = f.work}).out, IsEmpty());
  }

  // The review flow: checks run, nothing is pulled, the push only pretends.
  f.realGit({"checkout", "-q", "main"});
  f.setRepo("advanced_settings", {{"plflow_enabled", true}});
  f.setRepo("rules", {{{"identifier", "enforced-review"}, {"pattern", {{"default", true}}}}});
  f.enablePluginHook("lint", "pre-push", "echo checked");
  const std::string serverMain = f.advanceServer();
  ASSERT_NE(serverMain, seeded);
  commitChange("mine.c", "m\n", "mine");
  const std::string local = f.head();
  ProcessResult review = f.git({"push", "--dry-run"});
  ASSERT_EQ(review.status, 0) << review;
  EXPECT_THAT(review.err, HasSubstr("---> checked\n"));
  EXPECT_THAT(review.err, HasSubstr(" INFO execute plenar flow push\n"));
  EXPECT_THAT(f.gitCalls("pull"), IsEmpty());
  EXPECT_THAT(callsWith("HEAD:refs/for/main#alice"), Contains(Contains(std::string("--dry-run"))));
  EXPECT_EQ(f.head(), local) << "nothing was merged into the local branch";
  EXPECT_EQ(f.serverRef("refs/for/main#alice"), "");
  EXPECT_EQ(f.serverRef("main"), serverMain);
}

TEST_F(StandIn, AmendIsMeasuredAsTheCommitItMakes) {
  f.realGit({"rm", "-q", "README.md"});
  f.sandbox.writeFile("work/code.c", numbered(2));
  f.realGit({"add", "code.c"});
  f.realGit({"commit", "-q", "-m", "start"});
  f.setRepo("advanced_settings", {{"commit_limit_enabled", true}, {"commit_limit_total_lines", 4}});
  f.sandbox.writeFile("work/code.c", numbered(5));
  f.realGit({"add", "code.c"});
  ProcessResult first = f.git({"commit", "-q", "-m", "three lines"});
  ASSERT_EQ(first.status, 0) << first;
  const std::string before = f.head();

  // Three more lines: each step is under the limit, the amended commit is not.
  f.sandbox.writeFile("work/code.c", numbered(8));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"commit", "-a", "--amend", "--no-edit"}, {"commit", "--am", "-a", "-m", "y"}}) {
    ProcessResult amend = f.git(args);
    EXPECT_EQ(amend.status, 1) << amend;
    EXPECT_THAT(amend.err, HasSubstr(" FATA commit lines exceeds limit total: 6 > 4\n"));
    EXPECT_EQ(f.head(), before);
  }
  // Without the amend the same change is a commit of its own, and allowed.
  ProcessResult separate = f.git({"commit", "-q", "-a", "-m", "three more"});
  ASSERT_EQ(separate.status, 0) << separate;
}

TEST_F(StandIn, LinkedWorktreeUsesTheRepositorysPlugins) {
  f.enablePluginHook("lint", "pre-commit", "echo hooked");
  const std::string linked = f.sandbox.path("linked");
  f.realGit({"worktree", "add", "-q", "-b", "side", linked});
  ProcessResult result = f.git({"commit", "-q", "--allow-empty", "-m", "linked"}, linked);
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_THAT(result.err, HasSubstr("=======> execute hook lint.pre-commit <=======\n"));
  ProcessResult list = f.sandbox.run("qel", {"plugin", "list"}, {.workdir = linked});
  EXPECT_THAT(list.out, HasSubstr("lint"));
}

}  // namespace
}  // namespace qel::testing
