// Answers the tool cannot use (null, a list or a number where a record belongs, an HTML
// page, a cut-off body, a failing status) are refusals of both clients that name the
// server and the request, never records of zeros that switch the limits off.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "server_fixture.hpp"

namespace qel::corvan {
namespace {

using nlohmann::json;
class Answers : public ServerTest {
 protected:
  static std::unique_ptr<Client> client(const std::string& version) {
    return NewWithVersion(endpoint(), version)->WithToken(version == "v1" ? "tok-alice" : "alice:pw-alice");
  }
};

json envelope(json data) { return {{"code", "0"}, {"message", "ok"}, {"data", std::move(data)}}; }

// One request of a client: the path the server sees and the call that asks it.
struct Request {
  std::string version;
  std::string path;
  std::string what;  // as the refusal names it
  std::function<base::Status(Client&)> call;
};

std::vector<Request> requests() {
  auto account = [](Client& c) -> base::Status {
    TRY(c.GetAccount());
    return base::ok();
  };
  auto settings = [](Client& c) -> base::Status {
    TRY(c.GetRepoAdvancedSettings("space/demo", "main"));
    return base::ok();
  };
  auto settingsV2 = [](Client& c) -> base::Status {
    TRY(c.GetRepoAdvancedSettings("42/demo", "main"));
    return base::ok();
  };
  auto rules = [](Client& c) -> base::Status {
    TRY(c.GetRepoRules("space/demo", "main"));
    return base::ok();
  };
  return {
      {"v1", "/api/v1/user", "account", account},
      {"v1", "/api/v1/repos/space%2Fdemo/settings/advanced", "settings for space/demo", settings},
      {"v1", "/api/v1/repos/space%2Fdemo/rules", "branch rules for space/demo", rules},
      {"v2", "/api/v2/qel/user", "account", account},
      {"v2", "/api/v2/qel/repos/7/settings/advanced", "settings for 42/demo", settingsV2},
  };
}

struct Bad {
  std::string name;
  json answer;           // the canned answer's fields besides its path
  bool v2Only;           // an envelope, which only version 2 unwraps
  std::string expected;  // in the report (message and hint)
};

std::vector<Bad> bads(const std::string& server, const std::string& path, const std::string& what) {
  return {
      {"null", {{"json", nullptr}}, false, "the server at " + server + " answered no " + what},
      {"null data", {{"json", envelope(nullptr)}}, true, "the server at " + server + " answered no " + what},
      {"a list", {{"json", json::array({1, 2})}}, false, "answered GET " + path + " (status 200) with JSON that is not"},
      {"a number", {{"json", 5}}, false, "answered GET " + path + " (status 200) with JSON that is not"},
      {"an HTML page",
       {{"html", "<html><body>Sign in</body></html>"}},
       false,
       "answered GET " + path + " (status 200) with an HTML page, not JSON; check the server's address"},
      {"a cut-off answer",
       {{"body", "{\"commit_limit_enabled\": tr"}, {"content_type", "application/json"}},
       false,
       "answered GET " + path + " (status 200) with an answer cut off before its end; try again"},
      {"an empty answer", {{"body", ""}}, false, "answered GET " + path + " (status 200) with an empty answer"},
      {"status 500",
       {{"status", 500}, {"json", nullptr}},
       false,
       "the server at " + server + " answered GET " + path +
           " with status 500; try again, and tell the server's administrator if this goes on"},
      {"status 502 with a page",
       {{"status", 502}, {"html", "<html>Bad Gateway</html>"}},
       false,
       "the server at " + server + " answered GET " + path},
  };
}

TEST_F(Answers, AnAccountWithoutALoginNameIsNoAccount) {
  const std::string address = server().baseUrl();
  answer({{"path", "/api/v1/user"}, {"json", {{"email", "alice@example.com"}}}});
  answer({{"path", "/api/v2/qel/user"}, {"json", envelope({{"user", {{"email", "alice@example.com"}}}})}});
  for (const std::string version : {"v1", "v2"}) {
    SCOPED_TRACE(version);
    auto account = client(version)->GetAccount();
    ASSERT_FALSE(account) << "accepted an account of nobody";
    EXPECT_NE(account.error().message().find("the server at " + address + " answered no account"), std::string::npos)
        << account.error().message();
  }
}

std::string report(const base::Error& error) { return error.message() + "\n" + error.hint().value_or("(no hint)"); }

TEST_F(Answers, AnAnswerWithoutTheRecordIsARefusalNamingTheServerAndTheRequest) {
  const std::string address = server().baseUrl();
  for (const auto& request : requests()) {
    for (const auto& bad : bads(address, request.path, request.what)) {
      if (bad.v2Only && request.version != "v2") continue;
      SCOPED_TRACE(request.version + " " + request.path + ": " + bad.name);
      server().setState(serverState());
      json canned = bad.answer;
      // v2 finds the repository first, which answers as usual.
      canned["path"] = request.path;
      answer(canned);
      auto c = client(request.version);
      auto status = request.call(*c);
      ASSERT_FALSE(status) << "accepted";
      EXPECT_NE(report(status.error()).find(bad.expected), std::string::npos) << report(status.error());
      EXPECT_TRUE(status.error().hint()) << report(status.error());
    }
  }
}

}  // namespace
}  // namespace qel::corvan
