// What the flow settings of both builds share: the local Corvan server serving one bare
// repository, a sandbox of the build's own kind, and a clone of the repository whose
// origin is the server and whose identity matches the server account alice; with the
// steps the flow tests of both builds take on them.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

#include "support/corvan_server.hpp"
#include "support/run_program.hpp"

namespace qel::testing {

// "1\n2\n...n\n": a file content of n lines.
inline std::string numbered(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += std::to_string(i) + "\n";
  return text;
}

template <class Sandbox>
class FlowSetting {
 public:
  FlowSetting(const FlowSetting&) = delete;
  FlowSetting& operator=(const FlowSetting&) = delete;

  void setRepo(const std::string& key, nlohmann::json value) {
    server.editState([&](nlohmann::json& state) { state["repositories"][0][key] = std::move(value); });
  }
  // The repository's advanced settings replaced by these.
  void settings(nlohmann::json advanced) { setRepo("advanced_settings", std::move(advanced)); }

  // The tool under its git start name in the work repository (or dir).
  ProcessResult git(const std::vector<std::string>& args, const std::string& dir = {}) const {
    return sandbox.run(toolName_, args, {.workdir = dir.empty() ? work : dir});
  }
  // The sandbox's git itself in the work repository (or dir); its standard output.
  std::string realGit(const std::vector<std::string>& args, const std::string& dir = {}) const {
    return sandbox.git(dir.empty() ? work : dir, args);
  }
  // The id a ref has on the server's bare repository, or "" when it has none.
  std::string serverRef(const std::string& ref) const {
    ProcessResult result = sandbox.runGit({"rev-parse", "--verify", "-q", ref}, {.workdir = bare});
    return result.status == 0 ? result.out : "";
  }
  std::string head() const { return realGit({"rev-parse", "HEAD"}); }
  std::string lastSubject() const { return realGit({"log", "-1", "--format=%s"}); }

  // Writes a file of the work repository.
  void write(const std::string& file, const std::string& content) const {
    sandbox.writeFile("work/" + file, content);
  }
  // Writes a file of the work repository and commits it with the real git.
  void commitChange(const std::string& file, const std::string& content, const std::string& message) const {
    write(file, content);
    realGit({"add", file});
    realGit({"commit", "-q", "-m", message});
  }

  // Someone else's commit on the server's main; its new id.
  std::string advanceServer() const {
    const std::string other = sandbox.path("other");
    sandbox.git(sandbox.root(), {"clone", "-q", bare, other});
    sandbox.writeFile("other/theirs.c", "t\n");
    sandbox.git(other, {"add", "theirs.c"});
    sandbox.git(other, {"commit", "-q", "-m", "theirs"});
    sandbox.git(other, {"push", "-q", "origin", "main"});
    return serverRef("main");
  }

  // The requests of a kind ("api", "git") the server has seen.
  std::vector<nlohmann::json> requestsOf(const std::string& kind) const {
    std::vector<nlohmann::json> seen;
    for (auto& request : server.requests()) {
      if (request["kind"] == kind) seen.push_back(request);
    }
    return seen;
  }

  CorvanServer server;
  Sandbox sandbox;
  std::string bare;
  std::string work;

 protected:
  // toolName: the start name under which the tool stands in for git.
  explicit FlowSetting(std::string toolName) : toolName_(std::move(toolName)) {}
  ~FlowSetting() = default;

  // The repository record as the tests start with it, served from servedPath: no policy
  // switched on.
  void setRecord(const std::string& servedPath, nlohmann::json accounts) {
    server.setState({
        {"accounts", std::move(accounts)},
        {"repositories",
         {{{"path", servedPath},
           {"ref", "space/demo"},
           {"space_id", 42},
           {"name", "demo"},
           {"id", 7},
           {"default_branch", "main"},
           {"advanced_settings", nlohmann::json::object()},
           {"rules", nlohmann::json::array()}}}},
    });
  }
  static nlohmann::json account(const std::string& uid) {
    return {{"uid", uid}, {"email", uid + "@example.com"}, {"password", "pw-" + uid}, {"token", "tok-" + uid}};
  }

  // The configured server's entry: host with the server's port, signed in as alice.
  std::string serverYaml(const std::string& host, const std::string& password, const std::string& apiVersion) const {
    return "    - host: " + host + "\n      port: \"" + server.portText() +
           "\"\n      protocol: http\n      username: alice\n      password: " + password +
           "\n      api_version: " + apiVersion + "\n";
  }

  // work: a clone of bare whose origin is url and whose identity is alice's.
  void cloneWork(const std::string& url) {
    work = sandbox.path("work");
    sandbox.git(sandbox.root(), {"clone", "-q", bare, work});
    sandbox.git(work, {"remote", "set-url", "origin", url});
    sandbox.git(work, {"config", "user.name", "alice"});
    sandbox.git(work, {"config", "user.email", "alice@example.com"});
  }

 private:
  std::string toolName_;
};

}  // namespace qel::testing
