// The git side of the local Corvan test server, which the push, pull and clone tests rely
// on: smart HTTP behind basic authentication, any ref name accepted, requests logged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/corvan_server.hpp"

namespace qel::testing {
namespace {

using nlohmann::json;

// These tests run real git commands against a local server that serves one seeded bare repository,
// then check both what git produced and what the server logged. This function builds the state
// that makes the repository reachable: one account with a password and a token, and one repository
// addressed as "space/demo" or by its space id as "42/demo". The fixture starts the server first,
// creates the repository in the server's folder and only then sets this state.
json gitState(const std::string& bare) {
  return {{"accounts", {{{"uid", "alice"}, {"email", "alice@example.com"}, {"password", "pw"}, {"token", "tok"}}}},
          {"repositories", {{{"path", bare}, {"ref", "space/demo"}, {"space_id", 42}, {"name", "demo"}, {"id", 7}}}}};
}

// A URL with the credentials written in, so that git needs no helper.
std::string withCredentials(const std::string& url, const std::string& user, const std::string& password) {
  size_t schemeEnd = url.find("://") + 3;
  return url.substr(0, schemeEnd) + user + ":" + password + "@" + url.substr(schemeEnd);
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

class GitServer : public ::testing::Test {
 protected:
  // The server starts with an empty state because the repository path depends on its folder, which
  // is known only once it exists.
  GitServer() : server_(json::object()) {
    bare_ = server_.folder() + "/repos/demo.git";
    seeded_ = createSeededBareRepo(bare_);
    server_.setState(gitState(bare_));
  }
  std::string clone(const std::string& url) {
    // The counter rises before git runs, so even a failed clone uses up its number and no two
    // clones share a folder.
    std::string work = server_.folder() + "/work" + std::to_string(++clones_);
    runTestGit({"clone", "-q", url, work});
    return work;
  }

  CorvanServer server_;
  std::string bare_;
  std::string seeded_;
  int clones_ = 0;
};

TEST_F(GitServer, ClonesUnderBothPathsWithCredentialsAndRefusesWithout) {
  std::string work = clone(withCredentials(server_.repoUrl("space/demo"), "alice", "pw"));
  EXPECT_EQ(trimmed(runTestGit({"-C", work, "rev-parse", "HEAD"})), seeded_);
  EXPECT_TRUE(std::filesystem::exists(work + "/README.md"));
  // There is nothing to compare here: a failing git run throws, which fails the test.
  clone(withCredentials(server_.repoUrl("42/demo"), "git", "tok"));

  // Without this, seen[0] below would be a request of the successful clones.
  server_.clearRequests();
  EXPECT_THROW(clone(server_.repoUrl("space/demo")), std::runtime_error);
  EXPECT_THROW(clone(withCredentials(server_.repoUrl("space/demo"), "alice", "wrong")), std::runtime_error);
  auto seen = server_.requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0]["kind"], "git");
  EXPECT_EQ(seen[0]["status"], 401);
  EXPECT_EQ(seen[0]["account"], nullptr);
}

TEST_F(GitServer, AcceptsPushesToReviewAndPerUserRefsAndLogsTheAccount) {
  std::string work = clone(withCredentials(server_.repoUrl("space/demo"), "alice", "pw"));
  // The temporary stream is closed at the end of this statement, so the content is on disk before
  // git add reads it.
  std::ofstream(work + "/change.txt") << "change\n";
  runTestGit({"-C", work, "add", "change.txt"});
  runTestGit({"-C", work, "commit", "-q", "-m", "change"});
  std::string head = trimmed(runTestGit({"-C", work, "rev-parse", "HEAD"}));

  server_.clearRequests();
  runTestGit({"-C", work, "-c", "http.userAgent=qel/v0.0.0", "push", "-q", "origin", "HEAD:refs/for/main#alice"});
  runTestGit({"-C", work, "push", "-q", "origin", "HEAD:user/alice/main"});
  EXPECT_EQ(trimmed(runTestGit({"-C", bare_, "rev-parse", "refs/for/main#alice"})), head);
  EXPECT_EQ(trimmed(runTestGit({"-C", bare_, "rev-parse", "refs/heads/user/alice/main"})), head);
  EXPECT_EQ(trimmed(runTestGit({"-C", bare_, "rev-parse", "main"})), seeded_);

  // Guards against a loop that skips every request and so checks nothing.
  bool sawReceivePack = false;
  for (const auto& request : server_.requests()) {
    if (request["path"] != "/space/demo.git/git-receive-pack") continue;
    sawReceivePack = true;
    EXPECT_EQ(request["account"], "alice");
    EXPECT_EQ(request["status"], 200);
  }
  EXPECT_TRUE(sawReceivePack);
  EXPECT_EQ(server_.requests().front()["user_agent"], "qel/v0.0.0");
}

TEST(GitServerTls, ClonesOverHttpsWithTheThrowawayAuthority) {
  CorvanServerOptions options;
  options.tls = true;
  CorvanServer server(json::object(), options);
  std::string bare = server.folder() + "/demo.git";
  createSeededBareRepo(bare, "trunk");
  server.setState(gitState(bare));
  std::string url = withCredentials(server.repoUrl("space/demo"), "alice", "pw");
  std::string work = server.folder() + "/work";
  // The certificate authority is not yet known to git, so this clone must fail; the next one
  // differs only in naming it.
  EXPECT_THROW(runTestGit({"clone", "-q", url, work}), std::runtime_error);
  runTestGit({"-c", "http.sslCAInfo=" + server.caFile(), "clone", "-q", url, work});
  EXPECT_EQ(trimmed(runTestGit({"-C", work, "rev-parse", "--abbrev-ref", "HEAD"})), "trunk");
}

}  // namespace
}  // namespace qel::testing
