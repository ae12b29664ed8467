// Where a guarded command stands for the server's policy: settled when a remote is made,
// and triaged in one place for every flow.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "flow_fixture.hpp"
#include "flows/scope_triage.hpp"
#include "repository/repository.hpp"

namespace qel::flows {
namespace {

using repository::Scope;
using RemoteScope = FlowTest;

// A remote on a configured server can ask the server at once: no question about its scope
// has to come first.
TEST_F(RemoteScope, TheServerIsAskedWithoutAScopeQuestionFirst) {
  useServer("v1");
  auto model = repository::Repository::New(repo.runner());
  ASSERT_TRUE(model) << model.error().message();
  repository::GitRemoter* remote = model->GetRemote("origin");
  ASSERT_NE(remote, nullptr);
  auto account = remote->Account();
  ASSERT_TRUE(account) << account.error().message();
  EXPECT_EQ(account->Uid, "alice");
  EXPECT_EQ(remote->Server(), server().host() + ":" + server().portText());
}

TEST_F(RemoteScope, TheTriageNamesEachCase) {
  auto local = repository::Repository::New(repo.runner());
  ASSERT_TRUE(local) << local.error().message();
  EXPECT_EQ(repository::ScopeOf(*local, nullptr), Scope::LocalRepository);

  useServer("v1");
  repo.git({"remote", "add", "elsewhere", "https://example.invalid/team/app.git"});
  auto model = repository::Repository::New(repo.runner());
  ASSERT_TRUE(model) << model.error().message();
  EXPECT_EQ(repository::ScopeOf(*model, nullptr), Scope::NoRemote);
  EXPECT_EQ(repository::ScopeOf(*model, model->GetRemote("elsewhere")), Scope::OffServer);
  EXPECT_EQ(model->GetRemote("elsewhere")->Server(), "");
  EXPECT_EQ(repository::ScopeOf(*model, model->GetRemote("origin")), Scope::OnServer);
}

// Each scope off the servers gives the flow's own words for it; on a server there are none
// and the flow goes on.
TEST(PlainGitTriage, EachScopeOffTheServersGivesItsOwnWords) {
  const PlainGitWords words{{"local"}, {"no remote", "second line"}, {}};
  const struct {
    Scope scope;
    const std::vector<std::string>* expected;
  } cases[] = {
      {Scope::LocalRepository, &words.localRepository},
      {Scope::NoRemote, &words.noRemote},
      {Scope::OffServer, &words.offServer},
      {Scope::OnServer, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(whyPlainGit(c.scope, words), c.expected) << static_cast<int>(c.scope);
    EXPECT_EQ(staysPlainGit(c.scope, words), c.expected != nullptr) << static_cast<int>(c.scope);
  }
}

}  // namespace
}  // namespace qel::flows
