/*
 * Runs whole command lines through execute and checks what happens and in which order: choosing
 * the command, checking its flags and argument count, the pre-run hook, the handler, then the
 * post-run hook. The handlers and hooks of TestTree add a line to tree.calls, which the tests
 * compare along with the buffered output and error text. A failed check, hook or handler stops the
 * later steps and is reported as an "Error:" line followed by the usage of the chosen command.
 * Help requests and failures marked as outcomes take paths of their own.
 */
#include "cli/execute.hpp"

#include <gtest/gtest.h>

#include "cli/completion.hpp"
#include "cli/help.hpp"
#include "test_tree.hpp"

namespace qel::cli {
namespace {

using Calls = std::vector<std::string>;
using testing::TestTree;

TEST(ExecuteTest, UnparsedCommandsGetEveryArgumentAsTyped) {
  TestTree tree;
  // No command is called log, so the root receives the whole line, and even -h reaches its handler
  // instead of printing help.
  ASSERT_TRUE(execute(*tree.root, {"log", "--oneline", "-n", "3", "-h"}, tree.streams));
  // The options typed before commit stay in front of its own arguments, and only the word commit
  // drops out. The "--" is passed on as well.
  ASSERT_TRUE(execute(*tree.root, {"-c", "a=b", "commit", "-m", "x", "--amend", "--help", "--", "f"}, tree.streams));
  EXPECT_EQ(tree.calls, (Calls{"pre qel [log --oneline -n 3 -h]", "run qel [log --oneline -n 3 -h]",
                               "pre qel commit [-c a=b -m x --amend --help -- f]",
                               "run qel commit [-c a=b -m x --amend --help -- f]",
                               "post qel commit [-c a=b -m x --amend --help -- f]"}));
  EXPECT_EQ(tree.out->data(), "");
  EXPECT_EQ(tree.err->data(), "");
}

TEST(ExecuteTest, ParsedCommandGetsFlagsAndPositionals) {
  TestTree tree;
  // Flags and positionals may be mixed: -ubob carries its value attached, and "--password=p w" is
  // a single argument whose value contains a space. Parsing comes before the hook, so the pre-run
  // line already shows just [extra].
  ASSERT_TRUE(execute(*tree.root, {"login", "--host", "h", "-ubob", "extra", "--password=p w"}, tree.streams));
  EXPECT_EQ(tree.calls, (Calls{"pre qel login [extra]", "login host=h user=bob password=p w [extra]"}));
}

TEST(ExecuteTest, NearestPreRunHookRunsAlone) {
  TestTree tree;
  ASSERT_TRUE(execute(*tree.root, {"plugin", "config", "set", "lint", "a=b"}, tree.streams));
  EXPECT_EQ(tree.calls, (Calls{"pre qel plugin config set [lint a=b]", "run qel plugin config set [lint a=b]"}));

  // The log grows across execute calls on the same tree, so the first run has to be cleared away.
  tree.calls.clear();
  // The hook on plugin replaces the root's for everything below plugin; the two are not chained.
  // Push lies outside that branch and still gets the root's hook.
  tree.find({"plugin"}).PreRun = tree.recorder("plugin-pre");
  ASSERT_TRUE(execute(*tree.root, {"plugin", "config", "set", "lint", "a=b"}, tree.streams));
  ASSERT_TRUE(execute(*tree.root, {"push"}, tree.streams));
  EXPECT_EQ(tree.calls, (Calls{"plugin-pre qel plugin config set [lint a=b]", "run qel plugin config set [lint a=b]",
                               "pre qel push []", "run qel push []", "post qel push []"}));
}

TEST(ExecuteTest, FailuresStopTheChainAndAreReportedOnStandardError) {
  struct Case {
    const char* name;
    std::vector<std::string> failing;  // command whose handler fails; empty: the root's pre-run
    std::vector<std::string> args;
    Calls calls;
  };
  // In the second case the failing hook belongs to the root, yet it logs "fail qel commit",
  // because a hook is given the chosen command and not the one it was set on.
  const Case cases[] = {
      {"handler", {"commit"}, {"commit", "-m", "x"}, {"pre qel commit [-m x]", "fail qel commit"}},
      {"pre-run", {}, {"commit", "-m", "x"}, {"fail qel commit"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestTree tree;
    // Its usage text is expected in both cases, even when the root's hook is what failed.
    CommandNode& commit = tree.find({"commit"});
    (c.failing.empty() ? tree.root->PreRun : tree.find(c.failing).Run) = tree.failing("abc");
    auto status = execute(*tree.root, c.args, tree.streams);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), "abc");
    EXPECT_EQ(tree.calls, c.calls);  // no post-run after a failure
    EXPECT_EQ(tree.err->data(), "Error: abc\n" + usageText(commit));
    EXPECT_EQ(tree.out->data(), "");
  }
}

TEST(ExecuteTest, ArgumentCountAndFlagErrorsComeBeforeAnyHook) {
  // A group such as plugin has no handler, so a word that names none of its subcommands is an
  // unknown command. Aliases count as the command itself: "plugin i a.git b.git" fails the
  // argument check of install.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"plugin", "install"}, "accepts 1 arg(s), received 0"},
      {{"plugin", "i", "a.git", "b.git"}, "accepts 1 arg(s), received 2"},
      {{"plugin", "enable"}, "requires at least 1 arg(s), only received 0"},
      {{"plugin", "config", "list", "a", "b"}, "accepts 1 arg(s), received 2"},
      {{"login", "--x"}, "unknown flag: --x"},
      {{"login", "-x"}, "unknown shorthand flag: 'x' in -x"},
      {{"help", "-a"}, "unknown shorthand flag: 'a' in -a"},
      {{"plugin", "list"}, "unknown command \"list\" for \"qel plugin\""},
      {{"help", "status"}, "unknown help topic \"status\""},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    TestTree tree;
    auto status = execute(*tree.root, args, tree.streams);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), message);
    // Choosing again tells which command's usage was printed. This has to follow execute, which
    // adds help to the tree; before that, "help -a" would end at the root.
    CommandNode& failed = *chooseCommand(*tree.root, args).command;
    EXPECT_EQ(tree.err->data(), "Error: " + message + "\n" + usageText(failed));
    // Only the help command's handler fails after the hooks; every other check comes first.
    bool helpRan = args == std::vector<std::string>{"help", "status"};
    EXPECT_EQ(tree.calls, helpRan ? Calls{"pre qel help [status]"} : Calls{});
  }
}

TEST(ArgsValidatorTest, Messages) {
  // The validators look only at the number of arguments, here two, so they can be called without a
  // tree.
  const std::vector<std::string> two{"a", "b"};
  const std::pair<ArgsValidator, std::string> failing[] = {
      {NoArgs(), "accepts 0 arg(s), received 2"},
      {ExactArgs(1), "accepts 1 arg(s), received 2"},
      {MinimumNArgs(3), "requires at least 3 arg(s), only received 2"},
  };
  for (const auto& [check, message] : failing) {
    auto status = check(two);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), message);
  }
  // Both limits are met exactly: two arguments satisfy ExactArgs(2) and also MinimumNArgs(2).
  for (const auto& check : {ArbitraryArgs(), ExactArgs(2), MinimumNArgs(2)}) {
    EXPECT_TRUE(check(two));
  }
}

TEST(ExecuteTest, HelpFlagAndGroupsPrintHelpWithoutRunning) {
  // For a parsed command the help flag wins wherever it stands, even after "--host h". A group
  // named without a subcommand gets the same treatment. Both count as success and print to
  // standard output, and not even the pre-run hook is called.
  const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
      {{"login", "-h"}, {"login"}},
      {{"login", "--host", "h", "--help"}, {"login"}},
      {{"plugin"}, {"plugin"}},
      {{"plugin", "config", "--help"}, {"plugin", "config"}},
  };
  for (const auto& [args, path] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    TestTree tree;
    ASSERT_TRUE(execute(*tree.root, args, tree.streams));
    EXPECT_EQ(tree.out->data(), helpText(tree.find(path)));
    EXPECT_EQ(tree.calls, Calls{});
    EXPECT_EQ(tree.err->data(), "");
  }
}

TEST(ExecuteTest, HelpCommandShowsAnyCommand) {
  // The words after help are followed like a command line, aliases included, so "plugins i" shows
  // install. With no words the root is shown.
  const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
      {{"help"}, {}},
      {{"help", "plugin", "config", "list"}, {"plugin", "config", "list"}},
      {{"help", "plugins", "i"}, {"plugin", "install"}},
      {{"help", "help"}, {"help"}},
  };
  for (const auto& [args, path] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    TestTree tree;
    ASSERT_TRUE(execute(*tree.root, args, tree.streams));
    EXPECT_EQ(tree.out->data(), helpText(tree.find(path)));
    ASSERT_FALSE(tree.calls.empty());
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // Unlike the help flag, help is a command, so hooks apply to it.
    EXPECT_EQ(tree.calls.front().rfind("pre qel help", 0), 0u) << "the root's pre-run covers help";
  }
}

TEST(ExecuteTest, TreeOwnHelpIsChosenAndParsed) {
  TestTree tree;
  // Registered before execute runs, so the built-in help does not take its place.
  CommandNode& own = tree.root->addCommand("help", "Show origin git help");
  own.Run = tree.recorder("git-help");
  ASSERT_TRUE(execute(*tree.root, {"help", "commit"}, tree.streams));
  EXPECT_EQ(tree.calls, (Calls{"pre qel help [commit]", "git-help qel help [commit]"}));
  // The tree's own help has its flags parsed, unlike commit above, so an undeclared -a is refused
  // before any handler.
  auto status = execute(*tree.root, {"help", "-a"}, tree.streams);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "unknown shorthand flag: 'a' in -a");
}

TEST(ExecuteTest, CompletionCommandPrintsTheScript) {
  TestTree tree;
  ASSERT_TRUE(execute(*tree.root, {"completion", "bash"}, tree.streams));
  // Generated after execute, when help and completion are part of the tree, so both texts describe
  // the same commands.
  EXPECT_EQ(tree.out->data(), completionScript(*tree.root, Shell::Bash));
  // The shell names are subcommands that take no arguments, which is why extra is one too many.
  auto status = execute(*tree.root, {"completion", "zsh", "extra"}, tree.streams);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "accepts 0 arg(s), received 1");
}

// A handler's own failure is the entry's to report: the parser adds neither its "Error:"
// line nor the usage text, and nothing runs after the handler. A plain failure gets both.
TEST(ExecuteTest, AnOutcomeIsReturnedWithoutTheParsersReport) {
  for (const bool outcome : {true, false}) {
    SCOPED_TRACE(outcome);
    CommandNode root("git-credential-qel", "qel credential helper");
    bool postRan = false;
    // Both runs fail with exit status 3 and differ only in the outcome mark, which must leave the
    // status intact.
    root.Run = [outcome](Context&) -> base::Status {
      base::Status failed = base::fail(base::Error::exitStatus(3));
      return outcome ? base::outcome(failed) : failed;
    };
    root.PostRun = [&postRan](Context&) {
      postRan = true;
      return base::ok();
    };
    auto out = std::make_shared<platform::BufferStream>();
    auto err = std::make_shared<platform::BufferStream>();
    auto status = execute(root, {}, Streams{nullptr, out, err});
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().isOutcome(), outcome);
    EXPECT_EQ(status.error().exitCode(), 3);
    EXPECT_FALSE(postRan);
    EXPECT_EQ(out->data(), "");
    // Error text appears exactly when the failure is not an outcome.
    EXPECT_EQ(err->data().empty(), outcome) << err->data();
  }
}

TEST(ExecuteTest, RootWithoutSubCommandsGetsNoParserCommands) {
  CommandNode root("git-credential-qel", "qel credential helper");
  root.Run = [](Context&) { return base::ok(); };
  auto out = std::make_shared<platform::BufferStream>();
  // With no subcommands to describe, nothing is added to the tree, and help reaches the root's
  // handler as an ordinary argument.
  ASSERT_TRUE(execute(root, {"help"}, Streams{nullptr, out, out}));
  EXPECT_FALSE(root.hasCommands());
}

TEST(HelpTest, ShowsDescriptionUsageAliasesCommandsAndFlags) {
  TestTree tree;
  // helpText is called directly here, without execute, so the default commands have to be added by
  // hand.
  addDefaultCommands(*tree.root);
  // The root both runs by itself and has subcommands, hence two usage lines. Descriptions start
  // three spaces after the longest name: completion has 10 letters, so login with 5 is followed by
  // 8 spaces.
  EXPECT_EQ(helpText(*tree.root),
            "A tool that interacts with Git\n"
            "\n"
            "Usage:\n"
            "  qel\n"
            "  qel [command]\n"
            "\n"
            "Available commands:\n"
            "  login        log in to a corvan server\n"
            "  clone        Fetch changes to the repository\n"
            "  push         Push changes to remote repository\n"
            "  commit       Record changes to the repository\n"
            "  plugin       manage plugins\n"
            "  help         Help about any command\n"
            "  completion   Generate the autocompletion script for the specified shell\n");
  // A flag without a shorthand is indented by six spaces, so its "--" lines up with that of "-h,
  // --help".
  EXPECT_EQ(usageText(tree.find({"plugin", "install"})),
            "Usage:\n"
            "  qel plugin install [flags]\n"
            "\n"
            "Aliases:\n"
            "  install, i, get-plugin\n"
            "\n"
            "Flags:\n"
            "  -h, --help          help for install\n"
            "      --name string   plugin name\n");
  EXPECT_EQ(usageText(tree.find({"plugin", "config", "list"})).rfind("Usage:\n  qel plugin config list PLUGIN_NAME [flags]\n", 0), 0u);
}

}  // namespace
}  // namespace qel::cli
