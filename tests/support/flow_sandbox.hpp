// The setting of the end-to-end tests of commit, push, pull and clone: the local Corvan
// server serving one bare repository, a sandbox whose configuration names that server,
// the tool's credential helper on the search path, a recording git, and a clone of the
// repository whose origin is the server and whose identity matches the server account.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "meta/build_info.hpp"
#include "platform/platform.hpp"
#include "support/corvan_server.hpp"
#include "support/flow_setting.hpp"
#include "support/matchers.hpp"
#include "support/qel_process.hpp"

namespace qel::testing {

// A push the tool judges in its own pre-push hook runs with a hooks folder of a fresh name,
// shown as <hooks>.
inline std::vector<std::string> withHooksFolderNamed(std::vector<std::string> call) {
  for (std::string& arg : call) {
    if (arg.starts_with("core.hooksPath=") && arg.find("qel-hooks-") != std::string::npos) arg = "core.hooksPath=<hooks>";
  }
  return call;
}

// The git run of a push judged in the tool's pre-push hook.
inline std::vector<std::string> judgedInHook(const std::vector<std::string>& routedRun) {
  std::vector<std::string> run = {"-c", "core.hooksPath=<hooks>"};
  run.insert(run.end(), routedRun.begin(), routedRun.end());
  return run;
}

inline std::string qelUserAgent() { return std::string("qel/") + meta::Release; }

// A git run as the tool starts it for a remote on a configured server: the user's
// credential helpers hidden behind the tool's own, and the tool's user agent.
inline Args routed(const Args& args) {
  return concat({"-c", "credential.helper=", "-c", "credential.helper=qel", "-c", "http.userAgent=" + qelUserAgent()},
                args);
}

// Every request carried the tool's user agent, and the repository was reached as alice.
inline void expectRoutedRequests(const std::vector<nlohmann::json>& requests) {
  ASSERT_FALSE(requests.empty());
  bool authenticated = false;
  for (const auto& request : requests) {
    EXPECT_EQ(request["user_agent"], qelUserAgent()) << request;
    if (request["status"] == 200) {
      EXPECT_EQ(request["account"], "alice") << request;
      authenticated = true;
    }
  }
  EXPECT_TRUE(authenticated);
}

class FlowSandbox : public FlowSetting<QelSandbox> {
 public:
  // apiVersion "v1" serves the repository as space/demo, "v2" as 42/demo.
  explicit FlowSandbox(std::string apiVersion = "v1") : FlowSetting("git"), apiVersion_(std::move(apiVersion)) {
    bare = platform::joinPath(server.folder(), "demo.git");
    createSeededBareRepo(bare);
    resetState();
    configure(server.host());

    // git finds the tool's helper as git-credential-qel on the search path.
    const std::string helpers = sandbox.path("helpers");
    check(platform::makeDirs(helpers));
    check(platform::createSymlink(QEL_BINARY, platform::joinPath(helpers, "git-credential-qel")));
    sandbox.setEnv("PATH", helpers + ":" + platform::getEnv("PATH").value_or("/usr/bin:/bin"));

    cloneWork(repoUrl());
  }

  // The repository record as the tests start with it: no policy switched on.
  void resetState() { setRecord(bare, {account("alice"), account("bob")}); }

  std::string repoUrl() const { return server.repoUrl(apiVersion_ == "v2" ? "42/demo" : "space/demo"); }

  // The configured server is host with the server's port, signed in as alice; git runs
  // through the recorder.
  void configure(const std::string& host, bool debug = false) const {
    const bool v2 = apiVersion_ == "v2";
    std::string yaml = configYaml(recorder.path(), serverYaml(host, v2 ? "pw-alice" : "tok-alice", apiVersion_));
    if (debug) yaml.replace(0, std::string("debug: false").size(), "debug: true");
    sandbox.writeConfig(yaml);
  }

  // The requests of a kind ("api", "git") the server has seen.
  std::vector<nlohmann::json> takeRequests(const std::string& kind) const { return requestsOf(kind); }
  std::vector<std::string> apiPaths() {
    std::vector<std::string> paths;
    for (const auto& request : takeRequests("api")) paths.push_back(request["path"]);
    return paths;
  }
  // git's calls whose arguments, after any leading "-c name=value" pairs, start with word.
  std::vector<std::vector<std::string>> gitCalls(const std::string& word) const {
    std::vector<std::vector<std::string>> matching;
    for (const auto& call : recorder.calls()) {
      size_t i = 0;
      while (i + 1 < call.size() && call[i] == "-c") i += 2;
      if (i < call.size() && call[i] == word) matching.push_back(withHooksFolderNamed(call));
    }
    return matching;
  }

  // The packs the server took: pushes that reached it, whatever the tool ran to get there.
  size_t packsReceived() const {
    size_t packs = 0;
    for (const auto& request : takeRequests("git")) {
      const std::string path = request["path"];
      packs += request["method"] == "POST" && path.ends_with("/git-receive-pack") && request["status"] == 200;
    }
    return packs;
  }

  // The pushes made for real, without the dry runs that ask git what a push will change.
  std::vector<std::vector<std::string>> pushesSent() const {
    std::vector<std::vector<std::string>> sent;
    for (auto& call : gitCalls("push")) {
      if (std::find(call.begin(), call.end(), "--porcelain") == call.end()) sent.push_back(call);
    }
    return sent;
  }

  // A script plugin with one hook, enabled in the work repository.
  void enablePluginHook(const std::string& name, const std::string& hook, const std::string& body) const {
    sandbox.writeFile("home/.qel/plugins/" + name + "/" + hook, "#!/bin/sh\n" + body + "\n", 0755);
    sandbox.writeFile("work/.git/QEL_PLUGINS", name + "\n");
  }

  FakeGit recorder{sandbox, "git", "exec " + realGitPath() + " \"$@\""};

 private:
  static void check(const base::Status& status) {
    if (!status) throw std::runtime_error(status.error().message());
  }
  std::string apiVersion_;
};

}  // namespace qel::testing
