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
#include "support/flow_setting.hpp"
#include "support/windows_sandbox.hpp"

namespace qel::testing {

class WindowsFlowSandbox : public FlowSetting<WindowsSandbox> {
 public:
  WindowsFlowSandbox() : FlowSetting("git.exe") {
    // The server's folder outlives the test: a name of the test's own keeps repositories apart.
    bare = platform::joinPath(server.folder(), platform::baseName(sandbox.root()) + ".git");
    seedBareRepo();
    resetState();
    configure();
    sandbox.link("git.exe");
    sandbox.link("git-credential-qel.exe");
    cloneWork(repoUrl());
  }
  ~WindowsFlowSandbox() { (void)platform::removeAll(bare); }

  // The repository record as the tests start with it: no policy switched on.
  void resetState() { setRecord(hostPath(bare), {account("alice")}); }
  std::string repoUrl() const { return server.repoUrl("space/demo"); }

  // The server is configured, signed in as alice; the tool runs git.exe.
  void configure() const {
    sandbox.writeConfig(configYaml(windowsGitPath(), serverYaml(server.host(), "tok-alice", "v1")));
  }

  // The requests of a kind ("api", "git") the server saw since the last call.
  std::vector<nlohmann::json> takeRequests(const std::string& kind) {
    std::vector<nlohmann::json> seen = requestsOf(kind);
    server.clearRequests();
    return seen;
  }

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
