// A local Corvan server shared by the tests of one suite, reset before every test, with a
// repository known to both API versions.
#pragma once

#include "corvan/client.hpp"
#include "support/corvan_server.hpp"
#include "support/suite_server.hpp"

namespace qel::corvan {

// Both API versions read the same repository but different parts of it: the version 1 tests expect
// the values under advanced_settings, the version 2 tests those under branch_permissions. The "*"
// entry answers for branches without their own, such as main. Many tests compare with these
// numbers, so a change here reaches several suites.
inline nlohmann::json serverState() {
  using nlohmann::json;
  return {
      {"cookie", "sid=s3ss10n"},
      {"accounts",
       {{{"uid", "alice"}, {"email", "alice@example.com"}, {"password", "pw-alice"}, {"token", "tok-alice"}},
        {{"uid", "bob"}, {"email", "bob@example.com"}, {"password", "pw-bob"}, {"token", "tok-bob"},
         {"blocked", true}}}},
      {"repositories",
       {testing::demoRepository({
         {"default_branch", "develop"},
         {"advanced_settings",
          {{"plflow_enabled", true},
           {"push_limit_enabled", true},
           {"push_limit_total_lines", 500},
           {"ppm_create_users", {"alice", "carol"}}}},
         {"rules", {{{"identifier", "enforced-review"}, {"pattern", {{"default", true}}}}}},
         {"branch_permissions",
          {{"feature/x",
            {{"commitLine", 100},
             {"pushLine", 0},
             {"forceReview", 1},
             {"ppmCreateUser", {"alice"}},
             {"ppmHandleUser", {"dave"}},
             {"createUser", {"zed"}}}},
           {"*", {{"forceReview", 2}, {"pushLine", 30}}}}}})}},
  };
}

// Test files give this class an alias, and TEST_F takes the suite's name from that alias.
class ServerTest : public testing::SuiteServerTest<serverState> {
 protected:
  static httplib::HTTPServer endpoint(bool debug = false) {
    return httplib::HTTPServer{"http", server().host(), server().portText(), "", "", debug};
  }
  // Call this before the request it is meant for. The answer is chosen by its path and stays in
  // force for repeated requests until the state is set again.
  static void answer(nlohmann::json canned) {
    server().editState([&](nlohmann::json& state) { state["answers"].push_back(std::move(canned)); });
  }
};

}  // namespace qel::corvan
