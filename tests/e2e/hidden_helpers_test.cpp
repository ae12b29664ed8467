// A routed git run hides every credential helper of the user's, whatever level declares
// it, so that none is asked to store the tool's password; and it reads the user's own
// configuration files where they are, relative includes and all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "support/flow_sandbox.hpp"

namespace qel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string credentialStore(const FlowSandbox& f) {
  return platform::readFile(f.sandbox.path("home/.git-credentials")).value_or("");
}

struct HelperLevel {
  std::string name;
  // Declares the store helper at the level; returns extra environment for the runs.
  std::function<std::vector<std::string>(FlowSandbox&)> declare;
};

TEST(HiddenHelpers, NoUserHelperAtAnyLevelStoresTheToolsPassword) {
  const std::vector<HelperLevel> levels = {
      {"global",
       [](FlowSandbox& f) {
         f.sandbox.writeFile("gitconfig", platform::readFile(f.sandbox.path("gitconfig")).value_or("") +
                                              "[credential]\n\thelper = store\n");
         return std::vector<std::string>{};
       }},
      {"system",
       [](FlowSandbox& f) {
         std::string system = f.sandbox.writeFile("system-gitconfig", "[credential]\n\thelper = store\n");
         return std::vector<std::string>{"GIT_CONFIG_NOSYSTEM=0", "GIT_CONFIG_SYSTEM=" + system};
       }},
      {"repository",
       [](FlowSandbox& f) {
         f.realGit({"config", "credential.helper", "store"});
         return std::vector<std::string>{};
       }},
      {"url-specific",
       [](FlowSandbox& f) {
         f.realGit({"config", "credential." + f.server.baseUrl() + ".helper", "store"});
         return std::vector<std::string>{};
       }},
  };
  for (const auto& level : levels) {
    SCOPED_TRACE(level.name);
    FlowSandbox f;
    std::vector<std::string> env = level.declare(f);
    // The user's helper is really in effect for the level: plain git lists it.
    ProcessResult listed = f.sandbox.runGit({"config", "--get-regexp", "^credential\\..*helper$"},
                                            {.workdir = f.work, .env = env});
    ASSERT_THAT(listed.out, HasSubstr("store")) << listed;

    ProcessResult fetch = f.sandbox.run("git", {"fetch", "origin"}, {.workdir = f.work, .env = env});
    ASSERT_EQ(fetch.status, 0) << fetch;
    f.sandbox.commitFile(f.work, "notes.txt", "stored?\n", "a routed push");
    // The push flow asks the server for its branches first, then pushes.
    ProcessResult push = f.sandbox.run("git", {"push"}, {.workdir = f.work, .env = env});
    ASSERT_EQ(push.status, 0) << push;
    EXPECT_EQ(f.serverRef("refs/heads/main"), f.head());
    expectRoutedRequests(f.takeRequests("git"));
    EXPECT_THAT(credentialStore(f), Not(HasSubstr("tok-alice")));
  }
}

TEST(HiddenHelpers, RelativeIncludesAreReadBesideTheRealFileOnly) {
  FlowSandbox f;
  QelSandbox& sandbox = f.sandbox;
  std::string tmp = sandbox.path("tmp");
  ASSERT_TRUE(platform::makeDirs(tmp));
  sandbox.setEnv("TMPDIR", tmp);
  // A file planted where a private copy of the global configuration would look for its
  // relative include: its helper would receive the password.
  std::string planted = sandbox.path("planted.calls");
  sandbox.writeFile("tmp/x.inc", "[credential]\n\thelper = \"!f() { cat >> '" + planted + "'; }; f\"\n");
  // The real include, beside the real global file, sets a hook folder.
  std::string hookRan = sandbox.path("hook.ran");
  sandbox.writeFile("hooks/pre-push", "#!/bin/sh\necho ran > '" + hookRan + "'\n", 0755);
  sandbox.writeFile("x.inc", "[core]\n\thooksPath = " + sandbox.path("hooks") + "\n");
  sandbox.writeFile("gitconfig", platform::readFile(sandbox.path("gitconfig")).value_or("") +
                                     "[include]\n\tpath = x.inc\n[credential]\n\thelper = store\n");

  // A tag pushed by name: the guarded push runs git routed, and git runs its pre-push hook.
  ASSERT_EQ(f.git({"tag", "included"}).status, 0);
  ProcessResult push = f.git({"push", "origin", "included"});
  ASSERT_EQ(push.status, 0) << push;
  EXPECT_EQ(f.serverRef("refs/tags/included"), f.head());
  expectRoutedRequests(f.takeRequests("git"));
  EXPECT_TRUE(platform::exists(hookRan)) << "the relative include of the real global file was not read";
  EXPECT_FALSE(platform::exists(planted)) << platform::readFile(planted).value_or("");
  EXPECT_THAT(credentialStore(f), Not(HasSubstr("tok-alice")));
}

}  // namespace
}  // namespace qel::testing
