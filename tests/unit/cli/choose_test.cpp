/*
 * Pins down how chooseCommand finds a command in raw arguments. It steps over the leading options
 * it knows, goes down the tree while words match names or aliases, and returns the node reached
 * along with the arguments minus the command names. An option or word it does not know ends the
 * search at the node reached so far. The table uses TestTree, while the other tests build their
 * own roots to check name clashes and commands that are created on demand.
 */
#include <gtest/gtest.h>

#include "cli/execute.hpp"
#include "cli/help.hpp"
#include "test_tree.hpp"

namespace qel::cli {
namespace {

using Args = std::vector<std::string>;

struct ChoiceCase {
  Args args;
  std::string path;  // the chosen command
  // What is left for the command, in typed order, with only the matched command names taken out.
  Args received;
};

TEST(ChooseCommandTest, FollowsTheScanRule) {
  // In "-c a=b commit -m x" the scan must know that -c takes a value, or a=b would be the first
  // word and end the search at the root. The spelling matters too: --exec-path=/x is stepped over
  // but a bare --exec-path stops the scan, -p is known but -pv is not split, and Commit does not
  // match commit. In "status commit" the first word matches nothing, so the later name is not
  // considered.
  const ChoiceCase cases[] = {
      {{}, "qel", {}},
      {{"-c", "a=b", "commit", "-m", "x"}, "qel commit", {"-c", "a=b", "-m", "x"}},
      {{"--no-pager", "push"}, "qel push", {"--no-pager"}},
      {{"-P", "--paginate", "commit", "-m", "x"}, "qel commit", {"-P", "--paginate", "-m", "x"}},
      {{"--git-dir", "x", "--work-tree", "y", "commit"}, "qel commit", {"--git-dir", "x", "--work-tree", "y"}},
      {{"--config-env", "a=B", "--namespace=n", "clone"}, "qel clone", {"--config-env", "a=B", "--namespace=n"}},
      {{"--bare", "--no-replace-objects", "--literal-pathspecs", "--glob-pathspecs", "--noglob-pathspecs",
        "--icase-pathspecs", "--no-optional-locks", "--no-literal-pathspecs", "push"},
       "qel push",
       {"--bare", "--no-replace-objects", "--literal-pathspecs", "--glob-pathspecs", "--noglob-pathspecs",
        "--icase-pathspecs", "--no-optional-locks", "--no-literal-pathspecs"}},
      {{"--exec-path=/x", "--super-prefix", "p/", "push"}, "qel push", {"--exec-path=/x", "--super-prefix", "p/"}},
      {{"--exec-path", "commit"}, "qel", {"--exec-path", "commit"}},
      {{"--list-cmds=main", "commit"}, "qel", {"--list-cmds=main", "commit"}},
      {{"--version", "commit"}, "qel", {"--version", "commit"}},
      {{"--unknown", "commit"}, "qel", {"--unknown", "commit"}},
      {{"--", "commit"}, "qel", {"--", "commit"}},
      {{"-C", "dir", "status"}, "qel", {"-C", "dir", "status"}},
      {{"-C", "dir", "commit", "-a"}, "qel commit", {"-C", "dir", "-a"}},
      {{"--git-dir=x", "commit"}, "qel commit", {"--git-dir=x"}},
      {{"-p", "push"}, "qel push", {"-p"}},
      {{"-pv", "push", "origin"}, "qel", {"-pv", "push", "origin"}},
      {{"-", "commit"}, "qel", {"-", "commit"}},
      {{"status", "commit"}, "qel", {"status", "commit"}},
      {{"commit", "push"}, "qel commit", {"push"}},
      {{"Commit"}, "qel", {"Commit"}},
      {{"plugin", "config", "set", "lint", "a=b"}, "qel plugin config set", {"lint", "a=b"}},
      {{"plugins", "i", "u.git"}, "qel plugin install", {"u.git"}},
      {{"plugin", "--name", "x", "get-plugin", "u.git"}, "qel plugin install", {"--name", "x", "u.git"}},
      {{"plugin", "list"}, "qel plugin", {"list"}},
      {{"plugin", "--", "install"}, "qel plugin", {"--", "install"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    testing::TestTree tree;
    Choice choice = chooseCommand(*tree.root, c.args);
    EXPECT_EQ(choice.command->path(), c.path);
    EXPECT_EQ(choice.args, c.received);
  }
}

TEST(ChooseCommandTest, FirstRegisteredNameWins) {
  CommandNode root("git");
  // The tests below compare addresses, so this reference has to stay valid while more commands are
  // added.
  CommandNode& own = root.addCommand("help", "Show origin git help");
  CommandNode& other = root.addCommand("assist");
  other.Aliases = {"help"};
  EXPECT_EQ(chooseCommand(root, {"help", "commit"}).command, &own);
  // The name help is taken, so only completion is added and the total is three.
  addDefaultCommands(root);
  EXPECT_EQ(chooseCommand(root, {"help"}).command, &own);
  EXPECT_EQ(root.commands().size(), 3u);  // help, assist, completion
}

// A command registered by name is made only when a command line, help or completion needs
// it, and then takes its place in registration order.
TEST(ChooseCommandTest, MakesOnlyTheCommandNamed) {
  CommandNode root("qel");
  std::vector<std::string> made;
  // Builds a factory that notes its name in made when it is called, so made shows which commands
  // were created and in what order.
  auto maker = [&made](const char* use) {
    return [&made, use] {
      made.emplace_back(use);
      auto command = std::make_unique<CommandNode>(use);
      command->Run = [](Context&) { return base::ok(); };
      return command;
    };
  };
  root.addCommand({"login"}, maker("login"));
  root.addCommand({"push"}, maker("push"));
  // Added directly, without a factory, so it does not show up in made.
  root.addCommand("check");
  addDefaultCommands(root);

  EXPECT_EQ(chooseCommand(root, {"status"}).command, &root);
  // Suggestions work from the registered names alone: push is offered for pusj before any factory
  // has run.
  EXPECT_EQ(similarCommands(root, "pusj"), std::vector<std::string>{"push"});
  EXPECT_TRUE(made.empty());

  Choice push = chooseCommand(root, {"-c", "a=b", "push", "origin"});
  EXPECT_EQ(push.command->path(), "qel push");
  EXPECT_EQ(made, std::vector<std::string>{"push"});

  std::vector<std::string> names;
  // Listing the children forces the remaining factory to run. Login is therefore created second,
  // yet it still comes first in the list.
  for (CommandNode* child : root.commands()) names.push_back(child->name());
  EXPECT_EQ(names, (std::vector<std::string>{"login", "push", "check", "help", "completion"}));
  EXPECT_EQ(made, (std::vector<std::string>{"push", "login"}));
  // A later lookup must return the node made earlier, not a second one, or the pointer held in
  // push would no longer match.
  EXPECT_EQ(root.findCommand("push"), push.command);
}

}  // namespace
}  // namespace qel::cli
