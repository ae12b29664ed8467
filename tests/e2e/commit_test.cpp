// git commit as users run it: plain for repositories off the configured servers, and for
// one on a server only after the identity, the commit line limit and the "pre-commit"
// hooks have passed; git always receives the user's arguments unchanged.
#include "support/flow_sandbox.hpp"
#include "support/flow_scenarios.hpp"
#include "support/matchers.hpp"

namespace qel::testing {
namespace {

// Every test gets a fresh sandbox with its own server and work tree. f.git runs the command under
// test, while f.realGit prepares and inspects the repository past the flow and leaves no entry in
// f.gitCalls. An empty gitCalls("commit") therefore means that the flow started no git commit,
// even in a test that has made commits of its own through realGit.
class Commit : public ::testing::Test {
 protected:
  // The total is the largest net growth that still passes: a growth of 4 is refused under limit(3)
  // and accepted under limit(4). A test may call this again to change the limit between two
  // commits.
  void limit(int total) {
    f.setRepo("advanced_settings", {{"commit_limit_enabled", true}, {"commit_limit_total_lines", total}});
  }

  FlowSandbox f;
};

TEST_F(Commit, WithoutRemotesNoServerAndNoHook) {
  const std::string local = f.sandbox.makeRepo("local");
  // The hook would end with status 3, so the status 0 expected below also shows that it did not
  // run. It is both installed and listed as enabled, since otherwise its silence would prove
  // nothing.
  f.sandbox.writeFile("home/.qel/plugins/lint/pre-commit", "#!/bin/sh\nexit 3\n", 0755);
  f.sandbox.writeFile("local/.git/QEL_PLUGINS", "lint\n");
  f.sandbox.writeFile("local/README.md", "changed\n");
  f.server.clearRequests();
  ProcessResult result = f.git({"commit", "-q", "-a", "-m", "local change"}, local);
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_EQ(f.realGit({"log", "-1", "--format=%s"}, local), "local change\n");
  EXPECT_THAT(f.server.requests(), IsEmpty());
  EXPECT_THAT(result.err, Not(HasSubstr("execute hook")));
}

TEST_F(Commit, UnconfiguredHostIsPlainAndSaysSoOnlyWhenDebugging) {
  // Only the configured server changes; the repository keeps its remote, which is then on a host
  // that the tool does not serve.
  f.configure("elsewhere.example");
  f.write("README.md", "changed\n");
  ProcessResult quiet = f.git({"commit", "-q", "-a", "-m", "one"});
  ASSERT_EQ(quiet.status, 0) << quiet;
  EXPECT_EQ(quiet.err, "");
  // The same setup with debugging on: the line that was held back in the first commit must now be
  // printed.
  f.configure("elsewhere.example", true);
  f.write("README.md", "changed again\n");
  ProcessResult debug = f.git({"commit", "-q", "-a", "-m", "two"});
  ASSERT_EQ(debug.status, 0) << debug;
  EXPECT_THAT(debug.err, HasSubstr(" DEBU commit without corvan remote\n"));
  EXPECT_THAT(f.takeRequests("api"), IsEmpty());
}

TEST_F(Commit, IdentityMismatchPrintsTheHelpAndLeavesEverythingAsItWas) {
  f.realGit({"config", "--unset", "user.name"});
  f.realGit({"config", "user.name", "bob"});
  f.write("README.md", "staged\n");
  f.realGit({"add", "README.md"});
  // The commit id and the staged diff are taken before the refusal and compared after it, so a
  // moved branch or a touched index would show.
  const std::string before = f.head();
  const std::string staged = f.realGit({"diff", "--cached"});
  ProcessResult result = f.git({"commit", "-m", "refused"});
  EXPECT_EQ(result.status, 1) << result;
  // The whole output is compared, not a part. Only the name differs, so there is no line about the
  // email, yet the advice lists the commands for both values.
  EXPECT_EQ(result.out,
            "account name does not match, local 'bob' <> remote 'alice'\n"
            "Invalid account and email address. You can use the following command to modify the config of the "
            "current repository\n"
            "  - git config user.name \"alice\"\n"
            "  - git config user.email \"alice@example.com\"\n"
            "or use the following command to modify globally\n"
            "  - git config --global user.name \"alice\"\n"
            "  - git config --global user.email \"alice@example.com\"\n");
  // The log goes to stderr and the advice to stdout, which is why the exact comparison above holds
  // no log lines.
  EXPECT_THAT(result.err, HasSubstr(" INFO commit with corvan backend\n"));
  EXPECT_THAT(result.err, HasSubstr(" FATA invalid account\n"));
  EXPECT_THAT(f.gitCalls("commit"), IsEmpty());
  EXPECT_EQ(f.head(), before);
  EXPECT_EQ(f.realGit({"diff", "--cached"}), staged);
}

// A server is not trusted with the user's terminal or shell: its account name reaches the
// screen without control characters, and a suggested command, pasted into a shell, sets
// exactly the server's value and runs nothing else.
TEST_F(Commit, ACraftedAccountDrivesNeitherTheTerminalNorTheSuggestedCommands) {
  // This file comes into being only if one of the touch commands hidden in the account name is
  // run.
  const std::string marker = f.sandbox.path("owned");
  // The name holds a double quote, a semicolon, $( ), backticks and single quotes, so neither
  // plain double quotes nor unescaped single quotes would keep it in one piece.
  const std::string uid = "x\"; touch " + marker + "; echo \"$(touch " + marker + ")`touch " + marker + "`'it's";
  // The email holds ESC and BEL, and C2 9B, the UTF-8 form of a control character above ASCII. The
  // literal is split before "31m" because a hex escape takes every hex digit that follows it, and
  // would swallow the 31.
  const std::string email = "\x1b]0;title\x07\x1b[2Jalice@example.com\xC2\x9B" "31m";
  // Only the server's account is changed; the repository's own name and email stay alice's, so
  // both values now differ.
  f.server.editState([&](nlohmann::json& state) {
    state["accounts"][0]["uid"] = uid;
    state["accounts"][0]["email"] = email;
  });
  f.write("README.md", "staged\n");
  f.realGit({"add", "README.md"});
  ProcessResult result = f.git({"commit", "-m", "refused"});
  EXPECT_EQ(result.status, 1) << result;
  EXPECT_THAT(f.gitCalls("commit"), IsEmpty());
  for (const char* control : {"\x1b", "\x07", "\xC2\x9B"}) {
    EXPECT_THAT(result.out + result.err, Not(HasSubstr(control))) << ::testing::PrintToString(result.out);
  }
  // Only the control characters are dropped and the printable rest stays, so "ESC ]0;title BEL ESC
  // [2J" is shown as "]0;title[2J".
  EXPECT_THAT(result.out, HasSubstr("account email does not match, local 'alice@example.com' <> remote "
                                    "']0;title[2Jalice@example.com31m'\n"));
  // The name has no control characters, so this message shows it unaltered; quoting for the shell
  // matters only in the suggested command.
  EXPECT_THAT(result.out, HasSubstr("account name does not match, local 'alice' <> remote '" + uid + "'\n"));
  // An email that no command line can carry is not put into one.
  EXPECT_THAT(result.out, HasSubstr("  - git config user.email (value not shown: it holds characters unsafe on a "
                                    "command line)\n"));

  // The name's commands, run by a shell as a user pasting them would, set the name as the
  // server has it.
  std::vector<std::string> commands;
  // Eight characters, "  - git ", are cut from the front and the copy stops before the line break,
  // which leaves "config user.name ...". The --global form does not match the search text, so one
  // command is expected.
  for (size_t at = 0; (at = result.out.find("  - git config user.name ", at)) != std::string::npos; ++at) {
    commands.push_back(result.out.substr(at + 8, result.out.find('\n', at) - at - 8));
  }
  ASSERT_EQ(commands.size(), 1u) << result.out;
  // Inside single quotes the shell takes everything literally except the single quote itself. Each
  // one is written as '\'': close the quotes, add an escaped quote, open them again.
  EXPECT_EQ(commands[0], "config user.name 'x\"; touch " + marker + "; echo \"$(touch " + marker + ")`touch " +
                             marker + "`'\\''it'\\''s'");
  // The cut-off "git" is replaced by the real git's path, and the shell runs in the work tree, so
  // the value lands in this repository's config.
  ProcessResult pasted = runProgram("/bin/sh", {"-c", realGitPath() + " " + commands[0]}, f.sandbox.environment(),
                                    f.work);
  ASSERT_EQ(pasted.status, 0) << pasted;
  EXPECT_EQ(f.realGit({"config", "user.name"}), uid + "\n");
  EXPECT_FALSE(platform::exists(marker));
}

// The enabled list is a plain file in the repository's git folder: names planted there
// with control characters reach the terminal escaped.
TEST_F(Commit, PlantedPluginNamesAreShownEscaped) {
  f.enablePluginHook("\x1b[2Jlint", "pre-commit", "echo checked");
  // The list is rewritten by hand with two names: the plugin installed above and "ghost", which
  // has no plugin behind it.
  f.sandbox.writeFile("work/.git/QEL_PLUGINS", "\x1b[2Jlint\nghost\x1b]0;x\x07\n");
  f.write("README.md", "changed\n");
  ProcessResult result = f.git({"commit", "-q", "-a", "-m", "hooked"});
  ASSERT_EQ(result.status, 0) << result;
  // A name with control characters is put in quotes with ESC as \033; an ordinary name such as
  // lint is printed without quotes.
  EXPECT_THAT(result.err, HasSubstr("=======> execute hook \"\\033[2Jlint\".pre-commit <=======\n---> checked\n"));
  // A missing plugin is worth a warning but does not stop the commit, which has already been seen
  // to succeed.
  EXPECT_THAT(result.err, HasSubstr(" WARN plugin \"ghost\\033]0;x\\a\" is enabled but doesn't exist\n"));
  EXPECT_THAT(result.out + result.err, Not(HasSubstr("\x1b"))) << result;
}

TEST_F(Commit, UnsetNameShowsAnEmptyLocalValue) {
  f.realGit({"config", "--unset", "user.name"});
  // Removing the name from the repository could still leave one in this file, so it is rewritten
  // with an email alone. The email still matches, and the output goes straight from the name's
  // line to the advice.
  f.sandbox.writeFile("gitconfig", "[user]\n\temail = alice@example.com\n");
  ProcessResult result = f.git({"commit", "-m", "x"});
  EXPECT_EQ(result.status, 1) << result;
  EXPECT_THAT(result.out, ::testing::StartsWith("account name does not match, local '' <> remote 'alice'\n"
                                                "Invalid account"));
}

TEST_F(Commit, LineLimitCountsNetGrowthOfChangedFilesOnly) {
  f.realGit({"rm", "-q", "README.md"});
  f.realGit({"commit", "-q", "-m", "start"});
  f.sandbox.writeFile("work/code.c", numbered(10));
  // The length is passed because the content starts with a NUL byte: built from the literal alone,
  // the string would be empty. The NUL also makes git treat the file as binary.
  f.sandbox.writeFile("work/logo.bin", std::string("\0\1\2", 3));
  f.sandbox.writeFile("work/CHANGELOG", numbered(2));
  f.realGit({"add", "code.c", "logo.bin", "CHANGELOG"});
  f.realGit({"commit", "-q", "-m", "code"});
  limit(3);

  // +6 -2 in code.c; documentation, binary and new files do not count.
  f.write("code.c", "1\n2\n3\n4\n5\n6\n7\n8\nA\nB\nC\nD\nE\nF\n");
  // From 2 lines to 50 this file alone would be far over the limit of 3 if it counted.
  f.write("CHANGELOG", numbered(50));
  f.write("notes.md", numbered(50));
  f.write("logo.bin", std::string("\0\7\7\7", 4));
  f.write("new.c", numbered(50));
  f.realGit({"add", "-A"});
  ProcessResult refused = f.git({"commit", "-m", "too much"});
  EXPECT_EQ(refused.status, 1) << refused;
  EXPECT_THAT(refused.err, HasSubstr(" INFO commit limit enabled\n"));
  EXPECT_THAT(refused.err, HasSubstr(" INFO commit line threshold: 3\n"));
  EXPECT_THAT(refused.err, HasSubstr(" INFO commit line validator check file code.c, add: 6 del: 2\n"));
  EXPECT_THAT(refused.err, HasSubstr(" INFO commit line validator check file logo.bin, add: 0 del: 0\n"));
  EXPECT_THAT(refused.err, HasSubstr(" INFO commit line validator exclude file CHANGELOG\n"));
  // A new file is not even listed as checked, unlike the binary one, which is listed with zeros.
  EXPECT_THAT(refused.err, Not(HasSubstr("new.c")));
  // Deleted lines are set off against added ones: 6 - 2 = 4, one more than the limit of 3.
  EXPECT_THAT(refused.err, HasSubstr(" FATA commit lines exceeds limit total: 4 > 3\n"));
  EXPECT_EQ(refused.out, "");
  EXPECT_THAT(f.gitCalls("commit"), IsEmpty());

  // The staged content is the same as before; only the limit moves, to exactly the growth of 4,
  // which passes.
  limit(4);
  ProcessResult passed = f.git({"commit", "-q", "-m", "just right"});
  ASSERT_EQ(passed.status, 0) << passed;
  EXPECT_EQ(f.lastSubject(), "just right\n");
}

// The steps and checks are in the shared scenario; this test only hands it a repository whose
// README.md is gone.
TEST_F(Commit, IgnoreRuleTakesEffectOnceCommitted) {
  f.realGit({"rm", "-q", "README.md"});
  f.realGit({"commit", "-q", "-m", "start"});
  ProcessResult first;
  expectIgnoreRuleTakesEffectOnceCommitted(f, first);
}

// git quotes these names in its line form ("gen/na\303\257ve.c"); the rules must see the
// names themselves, and a file moved under a rule counts under its new name.
TEST_F(Commit, IgnoreRulesMatchNamesGitWouldQuoteAndRenamedFiles) {
  // Between them the names hold non-ASCII letters, a tab, double quotes and a backslash. The last
  // one lies outside gen/, so only the *.snap rule can match it.
  const std::vector<std::string> ignored = {"gen/naïve.c", "gen/tab\there.c", "gen/say \"hi\".c",
                                            "gen/back\\slash.c", "snaps/über.snap"};
  f.write(".corvan/qelignore", "gen/\n*.snap\n");
  for (const std::string& path : ignored) f.write(path, numbered(2));
  f.write("old/moved.c", numbered(20));
  f.write("plain.c", numbered(2));
  f.realGit({"add", "-A"});
  f.realGit({"commit", "-q", "-m", "start"});

  // Each ignored file then grows from 2 lines to 30, so a single name that its rule failed to
  // match would be enough for a refusal.
  limit(1);
  for (const std::string& path : ignored) f.write(path, numbered(30));
  f.realGit({"mv", "old/moved.c", "gen/moved.c"});
  // The moved file grows from 20 lines to 24. Counted under its old name, which no rule covers,
  // those 4 lines would exceed the limit.
  f.write("gen/moved.c", numbered(24));
  // One added line uses up the limit of 1, so any further counted growth would be refused.
  f.write("plain.c", numbered(3));
  f.realGit({"add", "-A"});
  ProcessResult result = f.git({"commit", "-q", "-m", "growth under the rules"});
  ASSERT_EQ(result.status, 0) << result;
  for (const std::string& path : ignored) {
    EXPECT_THAT(result.err, HasSubstr(" INFO commit line validator ignore file " + path + "\n"));
  }
  EXPECT_THAT(result.err, HasSubstr(" INFO commit line validator ignore file gen/moved.c\n"));
  EXPECT_THAT(result.err, HasSubstr(" INFO commit line validator check file plain.c, add: 1 del: 0\n"));
  EXPECT_EQ(f.lastSubject(), "growth under the rules\n");
}

TEST_F(Commit, MergeInProgressSkipsTheLineCheck) {
  // Under a limit of 0 the lines that the merge brings into README.md would be refused if they
  // were counted.
  limit(0);
  f.realGit({"checkout", "-q", "-b", "side"});
  f.write("README.md", numbered(30));
  f.realGit({"commit", "-q", "-a", "-m", "side grows"});
  f.realGit({"checkout", "-q", "main"});
  f.write("other.c", "x\n");
  f.realGit({"add", "other.c"});
  f.realGit({"commit", "-q", "-m", "main moves"});
  // Stopping before the commit leaves the merge open, and it is this state that the command under
  // test has to recognise.
  f.realGit({"merge", "-q", "--no-ff", "--no-commit", "side"});
  ProcessResult result = f.git({"commit", "-q", "--no-edit"});
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_THAT(result.err, HasSubstr(" INFO repo in merge status\n"));
  // This is the line logged when the limit is on, so its absence shows that the check was skipped
  // and not merely passed.
  EXPECT_THAT(result.err, Not(HasSubstr("commit limit enabled")));
  EXPECT_EQ(result.out, "") << "the merge test keeps MERGE_HEAD's id to itself";
  EXPECT_EQ(f.realGit({"rev-list", "--count", "--merges", "HEAD"}), "1\n");
}

TEST_F(Commit, FailingPreCommitHookStopsTheCommitWithItsStatus) {
  // Status 3 differs from the 1 of the tool's own refusals, so the test can tell that the hook's
  // status came through.
  f.enablePluginHook("lint", "pre-commit", "echo lint says no; exit 3");
  f.write("README.md", "changed\n");
  const std::string before = f.head();
  ProcessResult result = f.git({"commit", "-a", "-m", "hooked"});
  EXPECT_EQ(result.status, 3) << result;
  EXPECT_THAT(result.err, HasSubstr("=======> execute hook lint.pre-commit <=======\n---> lint says no\n"));
  EXPECT_THAT(result.err, Not(HasSubstr("FATA")));
  EXPECT_EQ(f.head(), before);
  EXPECT_THAT(f.gitCalls("commit"), IsEmpty());

  // Enabling the hook again replaces its script. The refused change is still in the work tree, so
  // the same command can now commit it.
  f.enablePluginHook("lint", "pre-commit", "exit 0");
  ASSERT_EQ(f.git({"commit", "-q", "-a", "-m", "hooked"}).status, 0);
  EXPECT_EQ(f.lastSubject(), "hooked\n");
}

// git commit -a stages every tracked change just before it commits: the hooks that run
// before it see those files staged, and the real index stays as the user left it.
TEST_F(Commit, HooksOfCommitAllSeeTheFilesItWillCommit) {
  // The hook prints the names it finds staged, which makes its view of the index visible in the
  // output.
  f.enablePluginHook("lint", "pre-commit", "git diff --cached --name-only");
  f.write("README.md", "changed\n");
  // The check runs the same hook without committing, so the index can be compared while README.md
  // is still only changed in the work tree.
  ProcessResult checked = f.sandbox.run("qel", {"check", "--all", "--hooks"}, {.workdir = f.work});
  EXPECT_THAT(checked.err + checked.out, HasSubstr("---> README.md\n")) << checked;
  EXPECT_EQ(f.realGit({"diff", "--cached", "--name-only"}), "") << "the index is as it was";

  ProcessResult result = f.git({"commit", "-q", "-a", "-m", "all of it"});
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_THAT(result.err, HasSubstr("=======> execute hook lint.pre-commit <=======\n---> README.md\n"));
  EXPECT_EQ(f.lastSubject(), "all of it\n");
  const std::vector<std::string> gitFolder = platform::listDir(f.sandbox.path("work/.git")).value();
  // Neither the check nor the commit may leave a qel-index- file behind in the git folder.
  for (const std::string& name : gitFolder) {
    EXPECT_FALSE(name.starts_with("qel-index-")) << name;
  }

  // Without -a the hooks see what is staged, as before.
  f.write("README.md", "again\n");
  // Nothing is staged here, and git would refuse such a commit without --allow-empty.
  ProcessResult staged = f.git({"commit", "-q", "--allow-empty", "-m", "nothing staged"});
  ASSERT_EQ(staged.status, 0) << staged;
  EXPECT_THAT(staged.err, Not(HasSubstr("---> README.md")));
}

TEST_F(Commit, GitReceivesExactlyTheUsersArguments) {
  // The limit is on but wide enough, so the arguments have to come through unchanged from a commit
  // that is really measured.
  limit(100);
  f.write("a.c", "a\n");
  f.realGit({"add", "a.c"});
  f.write("README.md", "changed\n");
  // Spaces inside a value, a double blank and a path after "--" would all suffer if the words were
  // joined and split again.
  const std::vector<std::string> args = {"commit", "-q", "--author", "alice <alice@example.com>", "-m",
                                         "two  blanks", "--", "README.md"};
  ProcessResult result = f.git(args);
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_THAT(f.gitCalls("commit"), ElementsAre(args));
  EXPECT_EQ(f.lastSubject(), "two  blanks\n");
  // Only the named path was committed; a.c stays staged.
  EXPECT_EQ(f.realGit({"diff", "--cached", "--name-only"}), "a.c\n");
}

TEST_F(Commit, FailingGitKeepsItsStatus) {
  ProcessResult result = f.git({"commit", "-m", "nothing to commit"});
  EXPECT_EQ(result.status, 1) << result;
  // Git's status for an empty commit is 1, the same as for a refusal by the tool, so only the
  // missing FATA line tells them apart.
  EXPECT_THAT(result.err, Not(HasSubstr("FATA")));
}

// A tag named like the branch makes git's shortest name for the branch "heads/main"; the
// server is asked for the branch by its own name, so its commit limit holds.
TEST(CommitV2, TheServerIsAskedForTheBranchByItsName) {
  FlowSandbox f("v2");
  // The limit of 1 is stored under "main". Asked for "heads/main", the server would have no such
  // entry, and the commit would pass.
  f.setRepo("branch_permissions", {{"main", {{"commitLine", 1}}}});
  f.commitChange("a.c", "a\n", "work");
  f.realGit({"tag", "main"});
  // Two lines are added to the one already committed, one more than the branch allows.
  f.write("a.c", "a\nb\nc\n");
  ProcessResult limited = f.git({"commit", "-q", "-am", "growth"});
  EXPECT_EQ(limited.status, 1) << limited;
  EXPECT_THAT(limited.err, HasSubstr(" FATA commit lines exceeds limit total: "));
  EXPECT_THAT(f.gitCalls("commit"), IsEmpty());
}

}  // namespace
}  // namespace qel::testing
