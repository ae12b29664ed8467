// A push to a configured server judged in its own pre-push hook: git makes its own requests
// on its own connection and nothing else, the user's hooks run as they would without the
// tool, and a refused push sends nothing and leaves nothing behind.
#include "support/flow_sandbox.hpp"
#include "support/flow_scenarios.hpp"
#include "support/matchers.hpp"

namespace qel::testing {
namespace {

class PushHook : public ::testing::Test {
 protected:
  PushHook() {
    // The hooks folders the tool makes go here, where the tests can see them.
    f.sandbox.setEnv("TMPDIR", f.sandbox.path("tmp"));
    f.sandbox.writeFile("tmp/.keep", "");
  }

  // The requests git made for one service ("git-receive-pack", "git-upload-pack").
  std::vector<nlohmann::json> requestsFor(const std::vector<nlohmann::json>& requests, const std::string& service) {
    std::vector<nlohmann::json> found;
    for (const auto& request : requests) {
      const std::string path = request["path"];
      const std::string query = request["query"].is_string() ? std::string(request["query"]) : "";
      if (path.ends_with("/" + service) || query.find("service=" + service) != std::string::npos) {
        found.push_back(request);
      }
    }
    return found;
  }

  // What the tool left in the temporary folder.
  std::vector<std::string> leftInTemp() const {
    auto names = platform::listDir(f.sandbox.path("tmp"));
    std::vector<std::string> left;
    for (const auto& name : names.value_or(std::vector<std::string>{})) {
      if (name != ".keep") left.push_back(name);
    }
    return left;
  }

  // A hooks folder of the user's, as core.hooksPath names it relative to the work tree, whose
  // hooks source a file beside them by their own path and note what they were given.
  void userHooks(const std::string& prePushExit) {
    f.sandbox.writeFile("work/.hooks/common.sh", "notes=" + f.sandbox.path("notes") + "\n");
    f.sandbox.writeFile("work/.hooks/pre-push",
                        "#!/bin/sh\n"
                        ". \"$(dirname \"$0\")/common.sh\"\n"
                        "echo \"args: $*\" >> \"$notes\"\n"
                        "echo \"parameters: $GIT_CONFIG_PARAMETERS\" >> \"$notes\"\n"
                        "echo \"folder: ${QEL_PUSH_HOOKS-unset}\" >> \"$notes\"\n"
                        "sed 's/^/input: /' >> \"$notes\"\n"
                        "exit " +
                            prePushExit + "\n",
                        0755);
    f.sandbox.writeFile("work/.hooks/reference-transaction",
                        "#!/bin/sh\n. \"$(dirname \"$0\")/common.sh\"\ncat > /dev/null\n"
                        "echo \"transaction: $1\" >> \"$notes\"\n",
                        0755);
    f.realGit({"config", "core.hooksPath", ".hooks"});
  }

  std::string head() const {
    std::string id = f.head();
    while (!id.empty() && id.back() == '\n') id.pop_back();
    return id;
  }

  std::string notes() const {
    auto text = platform::readFile(f.sandbox.path("notes"));
    return text.value_or("");
  }

  FlowSandbox f;
};

TEST_F(PushHook, ACheckedPushMakesGitsOwnRequestsAndNoOthers) {
  f.enablePluginHook("lint", "pre-push", "echo checked");
  f.settings({{"push_limit_enabled", true}, {"push_limit_total_lines", 10}});
  f.commitChange("README.md", "grown\n", "work");
  f.server.clearRequests();
  ProcessResult result = f.git({"push"});
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_EQ(f.serverRef("main"), f.head());
  EXPECT_THAT(result.err, HasSubstr(" INFO push limit enabled\n"));
  EXPECT_THAT(result.err, HasSubstr("=======> execute hook lint.pre-push <=======\n---> checked\n"));
  const std::vector<nlohmann::json> requests = f.takeRequests("git");
  // No dry run and no list of the server's refs: one look at the refs, one pack.
  EXPECT_THAT(requestsFor(requests, "git-upload-pack"), IsEmpty());
  size_t answered = 0;
  for (const auto& request : requestsFor(requests, "git-receive-pack")) answered += request["status"] == 200;
  EXPECT_EQ(answered, 2u);
  // The account and the branch's settings, once each.
  EXPECT_EQ(f.takeRequests("api").size(), 2u);
  EXPECT_THAT(leftInTemp(), IsEmpty());
  expectRoutedRequests(requests);
}

TEST_F(PushHook, TheUsersHooksRunAsWithoutTheTool) {
  userHooks("0");
  std::string before = f.serverRef("main");
  while (!before.empty() && before.back() == '\n') before.pop_back();
  f.commitChange("a.c", "a\n", "work");
  ProcessResult result = f.git({"-c", "user.note=1", "push", "origin"});
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_EQ(f.serverRef("main"), f.head());
  const std::string seen = notes();
  EXPECT_THAT(seen, HasSubstr("args: origin " + f.repoUrl() + "\n"));
  EXPECT_THAT(seen, HasSubstr("input: refs/heads/main " + head() + " refs/heads/main " + before + "\n"));
  EXPECT_THAT(seen, HasSubstr("folder: unset\n"));
  EXPECT_THAT(seen, HasSubstr("parameters: 'user.note'='1' 'credential.helper'=''"));
  EXPECT_THAT(seen, Not(HasSubstr("qel-hooks")));
  EXPECT_THAT(seen, HasSubstr("transaction: committed\n")) << "the tracking ref's update ran the user's hook";
  EXPECT_THAT(leftInTemp(), IsEmpty());
}

TEST_F(PushHook, TheUsersPrePushStillStopsThePushWithGitsStatus) {
  userHooks("3");
  const std::string before = f.serverRef("main");
  f.commitChange("a.c", "a\n", "work");
  ProcessResult result = f.git({"push"});
  EXPECT_EQ(result.status, 1) << result;
  EXPECT_THAT(result.err, HasSubstr("error: failed to push some refs to"));
  EXPECT_EQ(f.serverRef("main"), before);
  EXPECT_THAT(notes(), HasSubstr("input: refs/heads/main " + head()));
  EXPECT_THAT(leftInTemp(), IsEmpty());
}

TEST_F(PushHook, ARefusedPushRunsNoHookOfTheUsersAndSendsNothing) {
  growKnownFileUnderPushLimit(f, {});
  userHooks("0");
  const std::string before = f.serverRef("main");
  ProcessResult result = f.git({"push"});
  EXPECT_EQ(result.status, 1) << result;
  EXPECT_THAT(result.err, HasSubstr(" FATA push lines exceeds limit total: 3 > 2\n"));
  EXPECT_EQ(f.serverRef("main"), before);
  EXPECT_THAT(notes(), Not(HasSubstr("args:")));
  EXPECT_THAT(leftInTemp(), IsEmpty());
}

TEST_F(PushHook, NoVerifyIsCheckedBeforeThePush) {
  growKnownFileUnderPushLimit(f, {});
  const std::string before = f.serverRef("main");
  ProcessResult result = f.git({"push", "--no-verify"});
  EXPECT_EQ(result.status, 1) << result;
  EXPECT_THAT(result.err, HasSubstr(" FATA push lines exceeds limit total: 3 > 2\n"));
  EXPECT_EQ(f.serverRef("main"), before);
  EXPECT_THAT(f.pushesSent(), IsEmpty());
}

}  // namespace
}  // namespace qel::testing
