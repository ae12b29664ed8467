// The setting of the end-to-end flow tests under wine: the local Corvan server serving one
// bare repository (made by git for Windows in the server's folder, served by the build
// machine's git), a Windows sandbox whose configuration names that server, the tool as
// git.exe and git-credential-qel.exe first on Path, and a clone of the repository whose
// origin is the server and whose identity matches the server account.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "support/corvan_server.hpp"
#include "support/windows_sandbox.hpp"

namespace qel::testing {

class WindowsFlowSandbox {
 public:
  WindowsFlowSandbox() {
    // The server's folder outlives the test: a name of the test's own keeps repositories apart.
    bare = platform::joinPath(server.folder(), platform::baseName(sandbox.root()) + ".git");
    seedBareRepo();
    resetState();
    configure();
    sandbox.link("git.exe");
    sandbox.link("git-credential-qel.exe");
    work = sandbox.path("work");
    sandbox.git(sandbox.root(), {"clone", "-q", bare, work});
    sandbox.git(work, {"remote", "set-url", "origin", repoUrl()});
    sandbox.git(work, {"config", "user.name", "alice"});
    sandbox.git(work, {"config", "user.email", "alice@example.com"});
  }
  ~WindowsFlowSandbox() { (void)platform::removeAll(bare); }
  WindowsFlowSandbox(const WindowsFlowSandbox&) = delete;
  WindowsFlowSandbox& operator=(const WindowsFlowSandbox&) = delete;

  // The repository record as the tests start with it: no policy switched on.
  void resetState() {
    server.setState({
        {"accounts",
         {{{"uid", "alice"}, {"email", "alice@example.com"}, {"password", "pw-alice"}, {"token", "tok-alice"}}}},
        {"repositories",
         {{{"path", hostPath(bare)},
           {"ref", "space/demo"},
           {"space_id", 42},
           {"name", "demo"},
           {"id", 7},
           {"default_branch", "main"},
           {"advanced_settings", nlohmann::json::object()},
           {"rules", nlohmann::json::array()}}}},
    });
  }
  void setRepo(const std::string& key, nlohmann::json value) {
    server.editState([&](nlohmann::json& state) { state["repositories"][0][key] = std::move(value); });
  }
  std::string repoUrl() const { return server.repoUrl("space/demo"); }

  // The server is configured, signed in as alice; the tool runs git.exe.
  void configure() const {
    sandbox.writeConfig(configYaml(windowsGitPath(), "    - host: " + server.host() + "\n      port: \"" +
                                                         server.portText() +
                                                         "\"\n      protocol: http\n      username: alice\n"
                                                         "      password: tok-alice\n      api_version: v1\n"));
  }

  // The tool as git.exe in the work repository (or dir).
  ProcessResult git(const std::vector<std::string>& args, const std::string& dir = {}) const {
    return sandbox.run("git.exe", args, {.workdir = dir.empty() ? work : dir});
  }
  // git.exe itself in the work repository (or dir); its standard output.
  std::string realGit(const std::vector<std::string>& args, const std::string& dir = {}) const {
    return sandbox.git(dir.empty() ? work : dir, args);
  }
  // The id a ref has on the server's repository, or "" when it has none.
  std::string serverRef(const std::string& ref) const {
    ProcessResult result = sandbox.runGit({"rev-parse", "--verify", "-q", ref}, {.workdir = bare});
    return result.status == 0 ? result.out : "";
  }
  std::string head() const { return realGit({"rev-parse", "HEAD"}); }

  // The requests of a kind ("api", "git") the server saw since the last call.
  std::vector<nlohmann::json> takeRequests(const std::string& kind) {
    std::vector<nlohmann::json> seen;
    for (auto& request : server.requests()) {
      if (request["kind"] == kind) seen.push_back(request);
    }
    server.clearRequests();
    return seen;
  }

  CorvanServer server;
  WindowsSandbox sandbox;
  std::string bare;
  std::string work;

 private:
  void seedBareRepo() const {
    const std::string seed = sandbox.path("seed");
    (void)platform::makeDirs(seed);
    sandbox.git(seed, {"init", "-q", "-b", "main"});
    sandbox.writeFile("seed/README.md", "# seeded\n");
    sandbox.git(seed, {"add", "README.md"});
    sandbox.git(seed, {"commit", "-q", "-m", "initial commit"});
    sandbox.git(sandbox.root(), {"init", "-q", "--bare", "-b", "main", bare});
    sandbox.git(seed, {"push", "-q", bare, "main"});
  }
};

}  // namespace qel::testing
