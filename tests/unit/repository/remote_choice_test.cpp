// The remote a command talks to, chosen as git 2.39 chooses it for a push and for a fetch
// (the pull): each case's expectation is git's own choice for those facts.
#include "repository/remote_choice.hpp"

#include <gtest/gtest.h>

#include "support/git_sandbox.hpp"

namespace qel::repository {
namespace {

struct ChoiceCase {
  std::string name;
  RemoteFacts facts;
  std::string push;   // where git push goes
  std::string fetch;  // where git pull fetches from
};

TEST(RemoteChoice, AsGitChoosesIt) {
  const std::vector<std::string> two = {"origin", "mirror"};
  const std::vector<ChoiceCase> cases = {
      {"the operand, a remote", {"mirror", "main", two, "origin", "origin", "origin"}, "mirror", "mirror"},
      {"the operand, a URL", {"http://h/r.git", "main", two, "mirror", "", ""}, "http://h/r.git", "http://h/r.git"},
      {"branch pushRemote", {std::nullopt, "main", two, "mirror", "origin", "origin"}, "mirror", "origin"},
      {"remote.pushDefault", {std::nullopt, "main", two, "", "mirror", "origin"}, "mirror", "origin"},
      {"the upstream's remote", {std::nullopt, "main", two, "", "", "mirror"}, "mirror", "mirror"},
      {"the only remote", {std::nullopt, "main", {"mirror"}, "", "", ""}, "mirror", "mirror"},
      {"origin otherwise", {std::nullopt, "main", two, "", "", ""}, "origin", "origin"},
      {"origin without any remote", {std::nullopt, "main", {}, "", "", ""}, "origin", "origin"},
      {"detached: pushDefault", {std::nullopt, "", two, "", "mirror", ""}, "mirror", "origin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chooseRemote(RemotePurpose::Push, c.facts), c.push);
    EXPECT_EQ(chooseRemote(RemotePurpose::Fetch, c.facts), c.fetch);
  }
}

// The facts come from git's configuration, the user's -c options included.
TEST(RemoteChoice, FactsAreReadFromGit) {
  testing::GitSandbox repo;
  repo.git({"commit", "-q", "--allow-empty", "-m", "first"});
  repo.git({"config", "branch.main.remote", "origin"});
  repo.git({"config", "remote.pushDefault", "mirror"});
  const RemoteFacts facts = readRemoteFacts(repo.runner().WithLeadingOptions({"-c", "branch.main.pushRemote=up"}),
                                            CheckedOutBranch(repo.runner()), {"origin", "mirror", "up"}, std::nullopt);
  EXPECT_EQ(facts.branch, "main");
  EXPECT_EQ(facts.branchPushRemote, "up");
  EXPECT_EQ(facts.pushDefault, "mirror");
  EXPECT_EQ(facts.branchRemote, "origin");

  // One read serves all three keys: a name with characters a pattern would take for its own
  // is matched as written, a branch whose name differs only in case is another branch, and
  // of several values the last is git's.
  repo.git({"checkout", "-q", "-b", "fix+1.(x)"});
  repo.git({"config", "branch.fix+1.(x).remote", "origin"});
  repo.git({"config", "--add", "branch.fix+1.(x).remote", "up"});
  repo.git({"config", "branch.Fix+1.(x).pushRemote", "mirror"});
  repo.git({"config", "branch.fixx1a(x).pushRemote", "mirror"});
  const RemoteFacts fix =
      readRemoteFacts(repo.runner(), CheckedOutBranch(repo.runner()), {"origin", "mirror", "up"}, std::nullopt);
  EXPECT_EQ(fix.branch, "fix+1.(x)");
  EXPECT_EQ(fix.branchRemote, "up");
  EXPECT_EQ(fix.branchPushRemote, "");
  EXPECT_EQ(fix.pushDefault, "mirror");

  repo.git({"checkout", "-q", "--detach"});
  EXPECT_EQ(CheckedOutBranch(repo.runner()), "") << "a detached HEAD is no branch, not one named HEAD";
  repo.git({"checkout", "-q", "--orphan", "unborn"});
  EXPECT_EQ(CheckedOutBranch(repo.runner()), "unborn") << "a branch without commits is still the current one";
}

}  // namespace
}  // namespace qel::repository
