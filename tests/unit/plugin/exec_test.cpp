// Running one hook: its environment, its folder, and its output framed onto standard error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plugin/hook_framing.hpp"
#include "plugin/plugin.hpp"
#include "support/scoped_env.hpp"
#include "unit/plugin/plugin_fixture.hpp"

namespace qel::plugin {
namespace {

using HookExec = PluginFixture;

// The header line written once per wrapped stream, ahead of its first piece. The tests compare
// whole outputs that begin with it, so a repeated or missing header fails them.
const std::string kHeader = "=======> execute hook lint.pre-commit <=======\n";

// A piece is one write call, not one line: "a\nb\n" gets a single prefix, while "c" and "d\n" get
// one each although they share a line. The empty write in the middle adds nothing.
TEST(HookFraming, HeaderOnceThenEveryPieceBehindItsPrefix) {
  auto dest = std::make_shared<platform::BufferStream>();
  auto writer = newHookFraming("lint", "pre-commit")->Wrap(dest);
  writer->write("a\nb\n");
  writer->write("");
  writer->write("c");
  writer->write("d\n");
  EXPECT_EQ(dest->data(), kHeader + "---> a\nb\n---> c---> d\n");
  EXPECT_EQ(kPiecePrefix, "\x2d\x2d\x2d\x3e\x20");
}

// Whether the header was printed is remembered for each wrapped stream, not for the framing, so
// the second stream gets its own. An empty first piece brings out the header but no prefix.
TEST(HookFraming, EveryWrapStartsWithoutHeaderAndAnEmptyFirstPieceStillPrintsIt) {
  auto framing = newHookFraming("lint", "pre-commit");
  auto first = std::make_shared<platform::BufferStream>();
  auto second = std::make_shared<platform::BufferStream>();
  framing->Wrap(first)->write("x");
  framing->Wrap(second)->write("");
  EXPECT_EQ(first->data(), kHeader + "---> x");
  EXPECT_EQ(second->data(), kHeader);
}

TEST_F(HookExec, BothStreamsArriveFramedInTheOrderWrittenOnStandardError) {
  script("lint", "pre-commit", "echo x >&2; sleep 0.05; echo y");
  auto plugin = NewScriptPlugin(folder("lint"), streams());
  ASSERT_TRUE(plugin->Exec("pre-commit", {}, {}).has_value());
  // Written apart, they are usually read apart; one read of both is one piece.
  EXPECT_THAT(err(), ::testing::AnyOf(kHeader + "---> x\n---> y\n", kHeader + "---> x\ny\n"));
  // The hook's standard output is sent to the error stream too, so nothing may reach the output
  // buffer.
  EXPECT_EQ(out(), "");
}

TEST_F(HookExec, InterleavedOutputKeepsItsOrderInOnePipe) {
  script("lint", "pre-commit", "for i in 1 2 3 4 5 6; do echo e$i >&2; echo o$i; done");
  auto plugin = NewScriptPlugin(folder("lint"), streams());
  ASSERT_TRUE(plugin->Exec("pre-commit", {}, {}).has_value());
  std::string text = err();
  std::string unframed;
  // How many prefixes appear depends on how the reads cut up the output, so they are removed
  // before comparing. Each branch moves the position itself; the header survives because its arrow
  // does not contain the prefix.
  for (size_t at = 0; at < text.size();) {
    if (text.compare(at, kPiecePrefix.size(), kPiecePrefix) == 0) {
      at += kPiecePrefix.size();
    } else {
      unframed += text[at++];
    }
  }
  EXPECT_EQ(unframed, kHeader + "e1\no1\ne2\no2\ne3\no3\ne4\no4\ne5\no5\ne6\no6\n");
}

TEST_F(HookExec, SilentHookPrintsNothingAndAFailingOneReturnsItsExitReport) {
  script("lint", "pre-commit", "exit 0");
  script("lint", "pre-push", "exit 3");
  auto plugin = NewScriptPlugin(folder("lint"), streams());
  ASSERT_TRUE(plugin->Exec("pre-commit", {}, {}).has_value());
  // Checked before the second hook runs, because both runs write to the same buffer.
  EXPECT_EQ(err(), "");
  auto failed = plugin->Exec("pre-push", {}, {});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().exitCode(), 3);
  EXPECT_EQ(failed.error().message(), "exit status 3");
}

TEST_F(HookExec, RunsInTheCurrentFolderWithTheEntriesAddedToTheEnvironment) {
  testsupport::ScopedEnv kept("QEL_PLUGIN_TEST_KEPT", "inherited");
  testsupport::ScopedEnv replaced("QEL_PLUGIN_TEST_REPLACED", "old");
  // The script reports its folder, three variables and its argument count. The entry "new" must
  // win over the inherited "old", the untouched variable must come through, and 0 shows that a
  // script hook gets no arguments.
  script("lint", "pre-commit",
         "echo \"$(pwd -P) $LEVEL $QEL_PLUGIN_TEST_KEPT $QEL_PLUGIN_TEST_REPLACED $#\"");
  testsupport::ScratchDir work;
  ScopedCwd cwd(work.path());
  auto plugin = NewScriptPlugin(folder("lint"), streams());
  ASSERT_TRUE(plugin->Exec("pre-commit", {"LEVEL=high", "QEL_PLUGIN_TEST_REPLACED=new"}, {}).has_value());
  EXPECT_EQ(err(), kHeader + "---> " + work.path() + " high inherited new 0\n");
}

TEST_F(HookExec, BinaryPluginGetsTheHookNameAsItsOneArgument) {
  // The program has the plugin's own name and answers list-method with its hooks; the exit there
  // keeps the report line out of that answer. For the hook itself it prints the argument count,
  // the name and LEVEL.
  script("lint", "lint", "[ \"$1\" = list-method ] && { echo pre-commit; exit 0; }\necho \"$# $1 $LEVEL\"");
  auto plugin = NewBinaryPlugin(folder("lint"), streams());
  ASSERT_TRUE(plugin->ExistMethod("pre-commit"));
  ASSERT_TRUE(plugin->Exec("pre-commit", {"LEVEL=low"}, {}).has_value());
  EXPECT_EQ(err(), kHeader + "---> 1 pre-commit low\n");
  EXPECT_TRUE(plugin->Update(*runner()).has_value()) << "a binary plugin has nothing to refresh";
}

}  // namespace
}  // namespace qel::plugin
