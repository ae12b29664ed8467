// A runner for git work in another repository keeps nothing that ties git to the user's.
#include <gtest/gtest.h>

#include <algorithm>

#include "git/runner.hpp"
#include "support/git_sandbox.hpp"

namespace qel::git {
namespace {

// Matches the name together with its equals sign, so GIT_DIR is not found in an entry such as
// GIT_DIRECTORY=x, while a variable set to an empty value still counts as present.
bool hasVariable(const std::vector<std::string>& env, const std::string& name) {
  return std::any_of(env.begin(), env.end(), [&](const std::string& entry) { return entry.rfind(name + "=", 0) == 0; });
}

// The user's runner is tied to its repository twice over, by leading options and by variables. A
// -C or GIT_DIR carried over would lead git back there, so the derived runner is examined piece by
// piece and then put to git itself.
TEST(OtherRepository, DropsTheLeadingOptionsAndTheRepositorysVariablesAndWorksInTheFolderGiven) {
  testing::GitSandbox sandbox;
  const std::string other = sandbox.path("other");
  sandbox.git({"init", "-q", "-b", "main", other});
  const std::string userGitDir = platform::joinPath(sandbox.repo(), ".git");
  const Runner user = sandbox.runner()
                          .WithLeadingOptions({"-C", sandbox.repo(), "-c", "core.bare=false"})
                          .WithEnvironment({"GIT_DIR=" + userGitDir, "GIT_WORK_TREE=" + sandbox.repo(),
                                            "GIT_INDEX_FILE=" + userGitDir + "/index",
                                            "GIT_CONFIG_PARAMETERS='core.bare'='true'",
                                            "GIT_OBJECT_DIRECTORY=" + userGitDir + "/objects",
                                            "GIT_COMMON_DIR=" + userGitDir, "QEL_KEPT=yes"});
  const Runner clean = user.ForOtherRepository(other);

  EXPECT_TRUE(clean.base().flags().empty());
  EXPECT_EQ(clean.base().workdir(), other);
  // The loop below dereferences envs(), so the test has to stop here if there is no value.
  ASSERT_TRUE(clean.base().envs().has_value());
  for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_CONFIG_PARAMETERS",
                           "GIT_OBJECT_DIRECTORY", "GIT_COMMON_DIR"}) {
    EXPECT_FALSE(hasVariable(*clean.base().envs(), name)) << name;
  }
  EXPECT_TRUE(hasVariable(*clean.base().envs(), "QEL_KEPT"));
  EXPECT_TRUE(hasVariable(*clean.base().envs(), "GIT_CONFIG_GLOBAL")) << "not a repository's variable";

  // git itself finds the other repository there, and the user's still from the user's runner.
  OutputResult top = clean.Output("rev-parse", {"--show-toplevel"});
  ASSERT_TRUE(top) << top.text;
  EXPECT_EQ(top.text, other);
  // ForOtherRepository returns a new runner; the const original keeps its GIT_DIR and so still
  // answers with the user's repository.
  EXPECT_EQ(user.Output("rev-parse", {"--absolute-git-dir"}).text, userGitDir);
}

}  // namespace
}  // namespace qel::git
