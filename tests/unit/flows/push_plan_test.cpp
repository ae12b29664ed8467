// The push plan as a function of the command line, the repository and the server: which way
// the push goes, what is refused and why, which branches are counted from where, and the git
// runs that carry it out; and the remote or URL a push line names.
#include "flows/push_plan.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "flow_fixture.hpp"
#include "support/scoped_env.hpp"
#include "flows/push_args.hpp"
#include "flows/push_target.hpp"

namespace qel::flows {
namespace {

using ::testing::HasSubstr;

std::string pathName(PushPlan::Path path) {
  switch (path) {
    case PushPlan::Path::GitRefuses:
      return "git refuses";
    case PushPlan::Path::NamedTags:
      return "named tags";
    case PushPlan::Path::NewBranch:
      return "new branch";
    case PushPlan::Path::Checked:
      return "checked";
    case PushPlan::Path::Review:
      return "review";
  }
  return "?";
}

// The plan in a few words: its way, the ref it refuses, the branches it counts and its runs.
std::string describe(const PushPlan& plan) {
  std::string out = pathName(plan.path);
  if (plan.denied()) out += " denied=" + plan.deniedRef;
  if (plan.judgedInHook) out += " in-hook";
  for (const auto& branch : plan.measured) out += " measures=" + branch.branch;
  for (const auto& run : plan.runs) out += " | " + run.text();
  return out;
}

class PushPlanTest : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    // The server's repository holds main as the work repository has it, and main tracks it.
    bare = repo.path("server.git");
    repo.git({"clone", "-q", "--bare", repo.repo(), bare});
    setRepo("path", bare);
    useServer();
    repo.git({"update-ref", "refs/remotes/origin/main", "HEAD"});
    repo.git({"config", "branch.main.remote", "origin"});
    repo.git({"config", "branch.main.merge", "refs/heads/main"});
    repo.git({"tag", "v1"});
    repo.commit("a.c", "a\n", "work");
    // git asks the tool's helper for the server's password; this one knows alice's.
    const std::string helper = repo.path("bin/git-credential-qel");
    EXPECT_TRUE(platform::makeDirs(repo.path("bin")));
    EXPECT_TRUE(platform::writeFile(
        helper, "#!/bin/sh\n[ \"$1\" = get ] && printf 'username=alice\\npassword=tok-alice\\n'\nexit 0\n", 0755));
    path_.emplace("PATH", repo.path("bin") + ":" + platform::getEnv("PATH").value_or("/usr/bin:/bin"));
  }

  base::Result<PushPlan> plan(const std::vector<std::string>& args, Judging judging = Judging::BeforePush) {
    auto model = repository::Repository::New(repo.runner());
    if (!model) return base::fail(model.error());
    repo_.emplace(std::move(*model));
    auto remote = repo_->GetPushRemote("origin");
    if (!remote) return base::fail(remote.error());
    return planPush(repo.runner(), *repo_, **remote, args, judging);
  }

  std::string bare;
  std::optional<testsupport::ScopedEnv> path_;
  std::optional<repository::Repository> repo_;
};

TEST_F(PushPlanTest, TheWayEachCommandLineTakes) {
  struct Case {
    std::vector<std::string> args;
    std::string plan;
  };
  const std::vector<Case> cases = {
      {{}, "checked measures=main | git push"},
      {{"-q", "origin"}, "checked measures=main | git push -q origin"},
      {{"origin", "v1"}, "named tags | git push origin v1"},
      {{"origin", "main"}, "named tags denied=main"},
      {{"--atomic", "origin", "v1", "side:main"}, "named tags denied=side:main"},
      {{"origin", ":main"}, "named tags denied=:main"},
      {{"--mirror"}, "checked denied=--mirror"},
      {{"--no-such-option"}, "git refuses | git push --no-such-option"},
  };
  for (const auto& c : cases) {
    auto planned = plan(c.args);
    ASSERT_TRUE(planned) << planned.error().message() << " " << planned.error().childWords().value_or("") << repo.err();
    EXPECT_EQ(describe(*planned), c.plan) << ::testing::PrintToString(c.args);
  }
}

TEST_F(PushPlanTest, ABranchWithoutUpstreamTakesTheShortcutWithoutChecks) {
  repo.git({"checkout", "-q", "-b", "feature"});
  auto planned = plan({});
  ASSERT_TRUE(planned) << planned.error().message();
  EXPECT_EQ(describe(*planned), "new branch | git push -u origin feature");
}

TEST_F(PushPlanTest, InThePushHookGitsOwnAnswerIsJudgedWhereGitRunsOne) {
  struct Case {
    std::vector<std::string> args;
    std::string plan;
  };
  const std::vector<Case> cases = {
      {{}, "checked in-hook | git push"},
      {{"origin", "v1"}, "named tags in-hook | git push origin v1"},
      {{"origin", "main"}, "named tags denied=main"},  // refused before git runs at all
      // git runs no pre-push hook under --no-verify: asked first.
      {{"--no-verify"}, "checked measures=main | git push --no-verify"},
      {{"--no-verify", "--verify"}, "checked in-hook | git push --no-verify --verify"},
  };
  for (const auto& c : cases) {
    auto planned = plan(c.args, Judging::InPushHook);
    ASSERT_TRUE(planned) << planned.error().message() << " " << planned.error().childWords().value_or("") << repo.err();
    EXPECT_EQ(describe(*planned), c.plan) << ::testing::PrintToString(c.args);
  }
}

TEST_F(PushPlanTest, TheReviewFlowSendsHeadToItsRefAfterAPull) {
  setRepo("advanced_settings", {{"plflow_enabled", true}});
  setRepo("rules", {{{"identifier", "enforced-review"}, {"pattern", {{"default", true}}}}});
  auto planned = plan({});
  ASSERT_TRUE(planned) << planned.error().message();
  EXPECT_EQ(describe(*planned),
            "review measures=main | git pull --no-rebase origin main | git push origin HEAD:refs/for/main#alice");
  setRepo("rules", nlohmann::json::array());
  planned = plan({"--tags"});
  ASSERT_TRUE(planned) << planned.error().message();
  EXPECT_THAT(describe(*planned), HasSubstr("review denied=v1"));
}

// Each local fact is asked of git once however many parts of the push need it: the current
// branch (the remote choice, the plan, the server's requests) and HEAD's newest commits (the
// plan and the count of the branch HEAD is on).
TEST_F(PushPlanTest, EachLocalFactIsAskedOnce) {
  const std::string trace = repo.path("git-runs");
  const std::string recordingGit = repo.path("recording-git");
  ASSERT_TRUE(platform::writeFile(recordingGit, "#!/bin/sh\necho \"$*\" >> '" + trace + "'\nexec '" +
                                                    testing::sandboxGitPath() + "' \"$@\"\n", 0755));
  repo.config().Git.Path = recordingGit;
  auto model = repository::Repository::New(repo.runner());
  ASSERT_TRUE(model);
  const PushTarget target = selectPushTarget(repo.runner(), *model, parsePushArgs({}));
  ASSERT_NE(target.remote, nullptr);
  auto remote = model->GetPushRemote(target.remote->Name());
  ASSERT_TRUE(remote);
  auto planned = planPush(repo.runner(), *model, **remote, {});
  ASSERT_TRUE(planned) << planned.error().message();
  EXPECT_EQ(describe(*planned), "checked measures=main | git push");
  const std::string traced = platform::readFile(trace).value_or("");
  auto count = [&traced](std::string_view needle) {
    size_t n = 0;
    for (size_t at = traced.find(needle); at != std::string::npos; at = traced.find(needle, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("symbolic-ref -q HEAD\n"), 1u) << traced;
  EXPECT_EQ(count("rev-parse --abbrev-ref HEAD"), 0u) << traced;
  EXPECT_EQ(count("config --get "), 0u) << "the remote choice reads its keys at once\n" << traced;
  EXPECT_EQ(count("log -2 "), 1u) << traced;
}

TEST_F(PushPlanTest, APushLineNamesARemoteOrAUrl) {
  repo.git({"remote", "add", "mirror", repo.path("elsewhere.git")});
  auto model = repository::Repository::New(repo.runner());
  ASSERT_TRUE(model);
  struct Case {
    std::vector<std::string> args;
    std::string remote;
    std::string url;
  };
  const std::vector<Case> cases = {
      {{}, "origin", ""},
      {{"mirror"}, "mirror", ""},
      {{"--repo=mirror"}, "mirror", ""},
      {{"-q", "mirror", "main"}, "mirror", ""},
      {{"https://example.com/x.git", "main"}, "", "https://example.com/x.git"},
      {{repo.path("elsewhere.git")}, "", repo.path("elsewhere.git")},
  };
  for (const auto& c : cases) {
    const PushTarget target = selectPushTarget(repo.runner(), *model, parsePushArgs(c.args));
    EXPECT_EQ(target.remote ? target.remote->Name() : "", c.remote) << ::testing::PrintToString(c.args);
    EXPECT_EQ(target.url, c.url) << ::testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace qel::flows
