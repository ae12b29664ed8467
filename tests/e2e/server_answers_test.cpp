// A commit on a configured server whose answers cannot be used: no limit is ever taken
// as switched off, git never runs, and the user reads which server answered what to which
// request and what to do next.
#include "support/flow_sandbox.hpp"
#include "support/matchers.hpp"

namespace qel::testing {
namespace {

using nlohmann::json;

// Runs one commit per row of a table of unusable answers, all in a single sandbox. The table is
// built from the running server's base URL, because the expected messages quote it. For each row
// the test resets the sandbox, plants the canned answer in the server's state, edits a file and
// commits through the tool. It then checks the exit status, both output streams, the recorded git
// calls and HEAD.
struct Case {
  std::string name;
  std::string path;      // the request that answers badly
  json answer;           // the canned answer's fields besides its path
  std::string expected;  // on standard error
};

const std::string kAccount = "/api/v1/user";
// The slash of space/demo stays encoded as %2F, and the expected hints quote the path in this
// form.
const std::string kSettings = "/api/v1/repos/space%2Fdemo/settings/advanced";

// Each expected text is matched as a substring, so a row may pin the FATA line, the hint or both;
// a trailing newline also pins where the line ends.
std::vector<Case> cases(const std::string& server) {
  return {
      {"null settings", kSettings, {{"json", nullptr}},
       " FATA the server at " + server + " answered no settings for space/demo\n"
       "hint: its answer to GET " + kSettings + " held none, and nothing is checked without it; try again, and tell "
       "the server's administrator if this goes on\n"},
      {"null account", kAccount, {{"json", nullptr}}, " FATA the server at " + server + " answered no account\n"},
      {"settings as a list", kSettings, {{"json", json::array()}},
       "hint: the server at " + server + " answered GET " + kSettings +
           " (status 200) with JSON that is not the record asked for; tell the server's administrator"},
      {"an HTML page", kSettings, {{"html", "<html><body>Proxy sign-in</body></html>"}},
       "hint: the server at " + server + " answered GET " + kSettings +
           " (status 200) with an HTML page, not JSON; check the server's address (`qel login --host <address>` "
           "saves it anew), or tell the server's administrator\n"},
      {"a cut-off answer", kSettings, {{"body", "{\"commit_limit_enabled\": true, \"commit_"}},
       "hint: the server at " + server + " answered GET " + kSettings +
           " (status 200) with an answer cut off before its end; try again, and tell the server's administrator if "
           "this goes on\n"},
      {"status 500", kSettings, {{"status", 500}, {"json", json::object()}},
       " FATA code: 500: unexpect status code\nhint: the server at " + server + " answered GET " + kSettings +
           " with status 500; try again, and tell the server's administrator if this goes on\n"},
  };
}

TEST(ServerAnswers, ACommitIsNeverMadeOnAnAnswerThatHoldsNoPolicy) {
  FlowSandbox f;
  for (const auto& c : cases(f.server.baseUrl())) {
    SCOPED_TRACE(c.name);
    f.resetState();
    f.setRepo("advanced_settings", {{"commit_limit_enabled", true}, {"commit_limit_total_lines", 1}});
    json canned = c.answer;
    // The row is const and leaves out its path, so the path is added to a copy.
    canned["path"] = c.path;
    // Assigning a one-element array replaces the whole list, so no earlier row's answer stays
    // active.
    f.server.editState([&](json& state) { state["answers"] = json::array({canned}); });
    f.write("README.md", "one\ntwo\nthree\nfour\n");
    // Read after the reset, so that each row compares HEAD with its own starting point.
    const std::string before = f.head();
    ProcessResult result = f.git({"commit", "-q", "-a", "-m", "over the limit"});
    EXPECT_EQ(result.status, 1) << result;
    EXPECT_THAT(result.err, HasSubstr(c.expected)) << result;
    EXPECT_THAT(result.out, IsEmpty()) << result;
    // An unusable account must not be reported as a missing git identity, on either stream.
    EXPECT_THAT(result.out + result.err, Not(HasSubstr("git config user.name"))) << result;
    EXPECT_THAT(f.gitCalls("commit"), IsEmpty());
    EXPECT_EQ(f.head(), before);
  }
}

}  // namespace
}  // namespace qel::testing
