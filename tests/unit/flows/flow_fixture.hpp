// A scratch repository whose origin is a repository of the local Corvan server, with the
// server configured for the runner: the setting of the flow tests.
#pragma once

#include <string>
#include <vector>

#include "support/corvan_server.hpp"
#include "support/git_sandbox.hpp"
#include "support/suite_server.hpp"

namespace qel::flows {

inline nlohmann::json flowState() {
  using nlohmann::json;
  return {
      {"accounts", {{{"uid", "alice"}, {"email", "alice@example.com"}, {"password", "pw-alice"}, {"token", "tok-alice"}}}},
      {"repositories",
       {testing::demoRepository(
           {{"default_branch", "main"}, {"advanced_settings", json::object()}, {"rules", json::array()}})}},
  };
}

class FlowTest : public testing::SuiteServerTest<flowState> {
 protected:
  // Points origin at the server's repository and configures the server for the runner.
  void useServer(const std::string& apiVersion = "v1") {
    config::RemoteConfig remote;
    remote.Host = server().host();
    remote.Port = server().portText();
    remote.Protocol = "http";
    remote.Username = "alice";
    remote.Password = apiVersion == "v2" ? "pw-alice" : "tok-alice";
    remote.ApiVersion = apiVersion;
    repo.config().Remotes = {remote};
    repo.git({"remote", "add", "origin", server().repoUrl(apiVersion == "v2" ? "42/demo" : "space/demo")});
  }
  static void setRepo(const std::string& key, nlohmann::json value) {
    server().editState([&](nlohmann::json& state) { state["repositories"][0][key] = std::move(value); });
  }
  // The API paths the server was asked for, in order.
  static std::vector<std::string> apiPaths() {
    std::vector<std::string> paths;
    for (const auto& request : server().requests()) {
      if (request["kind"] == "api") paths.push_back(request["path"]);
    }
    return paths;
  }

  testing::GitSandbox repo;
};

}  // namespace qel::flows
