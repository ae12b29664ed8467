// Answers no Corvan server should give (invalid UTF-8, nesting without end, a body far
// larger than any record) are clear errors of both clients, never a record.
#include <gtest/gtest.h>

#include "platform/protect_text.hpp"
#include "server_fixture.hpp"

namespace qel::corvan {
namespace {

using nlohmann::json;
using HostileServer = ServerTest;

struct Case {
  std::string name;
  json answer;         // the canned answer's fields besides its path
  std::string reason;  // part of the error message
};

std::vector<Case> cases() {
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  return {
      {"invalid UTF-8 in a value",
       {{"body_base64", platform::protect::base64Encode("{\"uid\": \"al\xff\xfe" "ce\", \"user\": {\"account\": \"\xc3\"}}")},
        {"content_type", "application/json"}},
       "UTF-8"},
      {"nesting without end", {{"body", deep}, {"content_type", "application/json"}}, "exceeded max depth"},
      {"a body far larger than any record",
       {{"body", std::string(size_t{1} << 20, ' ')}, {"repeat", 20}, {"content_type", "application/json"}},
       "response body exceeds"},
  };
}

TEST_F(HostileServer, BothVersionsReportTheAnswerAndReturnNoRecord) {
  const std::vector<std::pair<std::string, std::string>> clients = {{"v1", "/api/v1/user"}, {"v2", "/api/v2/qel/user"}};
  for (const auto& [version, path] : clients) {
    for (const auto& c : cases()) {
      SCOPED_TRACE(version + ": " + c.name);
      server().setState(serverState());
      json canned = c.answer;
      canned["path"] = path;
      answer(canned);
      auto client = NewWithVersion(endpoint(), version)->WithToken(version == "v1" ? "tok-alice" : "alice:pw-alice");
      auto account = client->GetAccount();
      ASSERT_FALSE(account) << "accepted as " << account->Uid;
      EXPECT_NE(account.error().message().find(c.reason), std::string::npos) << account.error().message();
    }
  }
}

}  // namespace
}  // namespace qel::corvan
