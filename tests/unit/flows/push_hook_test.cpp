// What the tool's pre-push hook reads of git: the refs git is about to send, the user's hooks
// it stands in for, and the configuration parameters the user's own hooks must see.
#include "flows/push_hook.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/scratch_dir.hpp"

namespace qel::flows {
namespace {

const std::string kA(40, 'a');
const std::string kB(40, 'b');
// In git's pre-push lines forty zeros mean "no object": as the local id they mark a deletion, as
// the remote id a ref the remote does not have yet.
const std::string kZero(40, '0');

// The kind's number indexes the array, so the texts must stand in the order of the enumerators.
// Ids are cut to their first character, and an empty id shows as nothing after "old=" or "new=".
std::string describe(const git::RefUpdate& update) {
  const char* kinds[] = {"fast-forward", "moved", "created", "deleted", "rejected", "up to date"};
  return std::string(kinds[static_cast<int>(update.kind)]) + " " + update.source + " -> " + update.destination +
         " old=" + update.oldId.substr(0, 1) + " new=" + update.newId.substr(0, 1);
}

// A line holds local ref, local id, remote ref and remote id, so the new id comes before the old
// one: local a and remote b read as "old=b new=a". A zero id comes out empty, not as zeros. With
// two real ids the kind is "moved", since the text alone does not tell whether the change is a
// fast-forward.
TEST(PrePushLines, EachLineIsOneUpdateOfItsKind) {
  const std::string lines = "refs/heads/main " + kA + " refs/heads/main " + kB + "\n" +   //
                            "HEAD " + kA + " refs/heads/side " + kZero + "\n" +           //
                            "(delete) " + kZero + " refs/heads/gone " + kB + "\n" +        //
                            "refs/tags/v1 " + kB + " refs/tags/v1 " + kZero;              // no final feed
  const std::vector<git::RefUpdate> updates = parsePrePushLines(lines);
  std::vector<std::string> read;
  for (const auto& update : updates) read.push_back(describe(update));
  EXPECT_EQ(read, (std::vector<std::string>{
                      "moved refs/heads/main -> refs/heads/main old=b new=a",
                      "created HEAD -> refs/heads/side old= new=a",
                      "deleted (delete) -> refs/heads/gone old=b new=",
                      "created refs/tags/v1 -> refs/tags/v1 old= new=b",
                  }));
}

// Only a line of exactly four fields is an update. Those with three or five are skipped without an
// error, as are blank lines.
TEST(PrePushLines, LinesOfAnotherShapeAreNoUpdates) {
  EXPECT_TRUE(parsePrePushLines("").empty());
  EXPECT_TRUE(parsePrePushLines("\n\n").empty());
  EXPECT_TRUE(parsePrePushLines("refs/heads/main " + kA + " refs/heads/main\n").empty());
  EXPECT_TRUE(parsePrePushLines("a b c d e\n").empty());
}

// An entry is dropped only if its key is core.hooksPath and its value is the given directory; the
// rest keep their order and quoting. Taking the middle one of three entries leaves a single blank
// between its neighbours. When nothing remains the answer is nullopt, not an empty string.
TEST(HooksPathParameter, OnlyTheToolsEntryLeavesWhatTheUsersHooksSee) {
  struct Case {
    std::string parameters;
    std::optional<std::string> seen;
  };
  const std::string ours = "'core.hooksPath'='/tmp/qel-hooks-x'";
  const std::vector<Case> cases = {
      {ours, std::nullopt},
      {"'user.a'='1' " + ours, "'user.a'='1'"},
      {ours + " 'credential.helper'=''", "'credential.helper'=''"},
      {"'user.a'='1' " + ours + " 'credential.helper'=''", "'user.a'='1' 'credential.helper'=''"},
      // The user's own hooks path stays: git reads the later one, which is the tool's.
      {"'core.hooksPath'='.husky' " + ours, "'core.hooksPath'='.husky'"},
      {"'user.a'='1'", "'user.a'='1'"},
  };
  for (const auto& c : cases) EXPECT_EQ(withoutHooksPath(c.parameters, "/tmp/qel-hooks-x"), c.seen) << c.parameters;
  // git quotes a single quote and an exclamation mark by closing the quotes around them.
  EXPECT_EQ(withoutHooksPath("'core.hooksPath'='/tmp/it'\\''s'\\!''", "/tmp/it's!"), std::nullopt);
}

TEST(HooksIn, ExecutableFilesWithoutADotAreHooks) {
  testsupport::ScratchDir dir;
  // Each file but the first two fails one condition: pre-push.sample is executable but has a dot,
  // and post-commit has a plain name but no execute bit.
  for (const auto& [name, mode] : std::vector<std::pair<std::string, int>>{
           {"pre-push", 0755}, {"reference-transaction", 0755}, {"pre-push.sample", 0755}, {"post-commit", 0644}}) {
    ASSERT_TRUE(platform::writeFile(dir.join(name), "#!/bin/sh\n", mode));
  }
  // Directories normally carry execute permission too, so the mode and the name alone would let
  // this one pass as a hook.
  ASSERT_TRUE(platform::makeDirs(dir.join("post-merge")));
  std::vector<std::string> hooks = hooksIn(dir.path());
  // Sorting keeps the comparison independent of the order in which the directory is listed.
  std::sort(hooks.begin(), hooks.end());
  EXPECT_EQ(hooks, (std::vector<std::string>{"pre-push", "reference-transaction"}));
  EXPECT_TRUE(hooksIn(dir.join("none")).empty());
}

TEST(Handover, ReadsBackWhatWasWritten) {
  // The members are filled by position, with empty settings between the uid and the tags flag; a
  // member added among them shifts those after it. The flags are set to true and the numbers to
  // nonzero values, so a field lost on the way is not hidden by a false or zero default.
  PushHandover handover{"origin", "main", "alice", {}, true, {"v1", "+v2:v2"}, true, "/repo/.git/hooks", "/repo/sub"};
  handover.settings.PushLimitEnabled = true;
  handover.settings.PushLimitTotalLines = 12;
  handover.settings.PpmCreateUsers = {"bob"};
  handover.pending = true;
  handover.pusher = 4242;
  auto read = decodeHandover(encodeHandover(handover));
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->remote, "origin");
  EXPECT_EQ(read->branch, "main");
  EXPECT_EQ(read->uid, "alice");
  EXPECT_TRUE(read->namedTags);
  EXPECT_EQ(read->refspecs, handover.refspecs);
  EXPECT_TRUE(read->quiet);
  EXPECT_EQ(read->userHooks, "/repo/.git/hooks");
  EXPECT_EQ(read->startedIn, "/repo/sub");
  EXPECT_TRUE(read->settings.PushLimitEnabled);
  EXPECT_EQ(read->settings.PushLimitTotalLines, 12);
  EXPECT_EQ(read->settings.PpmCreateUsers, std::vector<std::string>{"bob"});
  EXPECT_TRUE(read->pending);
  EXPECT_EQ(read->pusher, 4242);
  // Well-formed JSON with a value of the wrong type fails just as text that is no JSON does, and
  // both come back as a failed result, not as an exception.
  EXPECT_FALSE(decodeHandover("{\"remote\": 1}"));
  EXPECT_FALSE(decodeHandover("not json"));
}

}  // namespace
}  // namespace qel::flows
