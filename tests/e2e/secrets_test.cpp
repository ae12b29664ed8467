// Every flow that handles a password or token, run with debug output, request traces and
// git's own tracing on: no secret appears on standard output or standard error (but for
// the credential helper's answer to git), and none is left in clear in any file; the
// configuration file holds them protected.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/platform.hpp"
#include "platform/protect_text.hpp"
#include "support/flow_sandbox.hpp"
#include "support/secret_scan.hpp"

namespace qel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const std::string kInstallerPassword = "inst-s3cret";

// The Base64 text that secret turns into wherever it lies in a longer Base64-encoded text
// (the settings block's JSON, an authorization): one fragment for each of the three
// positions it can take within the 3-byte groups, made of its whole groups only.
std::vector<std::string> base64Fragments(const std::string& secret) {
  std::vector<std::string> fragments;
  for (size_t shift = 0; shift < 3; ++shift) {
    std::string encoded = platform::protect::base64Encode(std::string(shift, '\0') + secret);
    size_t skipped = shift == 0 ? 0 : 4;  // the first group mixes in the bytes before it
    size_t whole = (shift + secret.size()) / 3 * 4;
    if (whole > skipped) fragments.push_back(encoded.substr(skipped, whole - skipped));
  }
  return fragments;
}

// The settings the installer is stamped with, and the block's Base64 text of them.
std::string installerSettings(const std::string& server) {
  return R"({"corvan":{"server":")" + server + R"(","username":"alice","password":")" + kInstallerPassword + R"("}})";
}

// Every spelling of the secrets of the test: as typed, as git and the version 2 client
// send them in a Basic authorization, and Base64 at any alignment (the installer's block
// encodes the settings JSON, password included).
std::vector<std::string> secrets(const std::string& settings = {}) {
  std::vector<std::string> all = {"pw-alice", "tok-alice", "not-her-token", kInstallerPassword};
  for (const char* pair : {"alice:pw-alice", "alice:tok-alice", "alice:not-her-token", "git:tok-alice"}) {
    all.push_back(platform::protect::base64Encode(pair));
  }
  for (const char* secret : {"pw-alice", "tok-alice", "not-her-token"}) {
    for (auto& fragment : base64Fragments(secret)) all.push_back(std::move(fragment));
  }
  for (auto& fragment : base64Fragments(kInstallerPassword)) all.push_back(std::move(fragment));
  if (!settings.empty()) all.push_back(platform::protect::base64Encode(nlohmann::json::parse(settings).dump()));
  return all;
}

class Secrets : public ::testing::TestWithParam<std::string> {
 protected:
  Secrets() : f(GetParam()) {
    tmp = f.sandbox.path("tmp");
    EXPECT_TRUE(platform::makeDirs(tmp));
    f.sandbox.setEnv("TMPDIR", tmp);
    f.configure(f.server.host(), /*debug=*/true);
  }

  // A run whose output is checked; what it printed is kept for the checks at the end.
  void keep(std::string title, ProcessResult result, int status = 0) {
    EXPECT_EQ(result.status, status) << title << "\n" << result;
    runs.push_back({std::move(title), std::move(result)});
  }

  void expectNoSecretPrinted() const {
    for (const auto& [title, result] : runs) {
      for (const auto& secret : secrets()) {
        EXPECT_THAT(result.out, Not(HasSubstr(secret))) << title;
        EXPECT_THAT(result.err, Not(HasSubstr(secret))) << title;
      }
    }
  }

  bool v2() const { return GetParam() == "v2"; }
  std::string password() const { return v2() ? "pw-alice" : "tok-alice"; }

  FlowSandbox f;
  std::string tmp;
  std::vector<std::pair<std::string, ProcessResult>> runs;
};

TEST_P(Secrets, NoFlowShowsOrLeavesASecret) {
  const std::vector<std::string> tracing = {"GIT_TRACE=1", "GIT_TRACE_CURL=1", "GIT_CURL_VERBOSE=1"};
  QelSandbox& sb = f.sandbox;
  auto login = [&](const std::vector<std::string>& flags, const std::string& input) {
    std::vector<std::string> args = {"login", "--host", f.server.baseUrl(), "-u", "alice", "--api-version", GetParam()};
    args.insert(args.end(), flags.begin(), flags.end());
    return sb.run("qel", args, {.input = input, .env = tracing});
  };

  // Login: the password as a flag, typed at the prompt, and refused.
  keep("login with the password as a flag", login({"-p", password()}, ""));
  keep("login with the password typed", login({}, password() + "\n"));
  keep("refused login", login({"-p", "not-her-token"}, ""), 1);

  // The guarded flows ask the server with the request trace on and run git routed.
  sb.commitFile(f.work, "notes.txt", "one\n", "first");
  keep("commit flow", f.git({"commit", "--allow-empty", "-q", "-m", "second"}));
  keep("push flow", sb.run("git", {"push"}, {.workdir = f.work, .env = tracing}));
  keep("routed pass-through fetch",
       sb.run("git", {"fetch", "origin"}, {.workdir = f.work, .env = tracing}));
  keep("pull flow", sb.run("git", {"pull", "-q"}, {.workdir = f.work, .env = tracing}));
  keep("clone flow", sb.run("git", {"clone", "-q", f.repoUrl(), sb.path("copy")}, {.env = tracing}));

  // A remote URL holding the password: the tool's own lines never show it (git's tracing
  // would print the URL it was given, so it stays off here). The URL is put back after.
  std::string withPassword = f.repoUrl().replace(std::string("http://").size(), 0, "alice:" + password() + "@");
  sb.git(f.work, {"remote", "set-url", "origin", withPassword});
  sb.commitFile(f.work, "notes.txt", "two\n", "third");
  keep("push flow to a URL with a password", f.git({"push"}));
  keep("fetch from a URL with a password", f.git({"fetch", "origin"}));
  sb.git(f.work, {"remote", "set-url", "origin", f.repoUrl()});

  // The credential helper: only its answer to git may hold the password.
  const std::string request = "protocol=http\nhost=" + f.server.host() + ":" + f.server.portText() + "\n\n";
  ProcessResult answer = sb.run("git-credential-qel", {"get"}, {.input = request});
  EXPECT_EQ(answer.out, "username=alice\npassword=" + password() + "\n") << answer;
  answer.out.clear();
  keep("credential helper get", answer);
  for (const char* action : {"store", "erase"}) {
    keep(std::string("credential helper ") + action,
         sb.run("git-credential-qel", {action}, {.input = request + "username=alice\npassword=" + password() + "\n"}));
  }

  // The installer with a settings block, in a home of its own with debug output on.
  QelSandbox inst;
  inst.setEnv("PATH", platform::dirName(realGitPath()) + ":/usr/bin:/bin");
  inst.setEnv("QEL_RELEASE_SERVER", "https://127.0.0.1:1");
  inst.writeConfig(configYaml(realGitPath()).replace(0, std::string("debug: false").size(), "debug: true"));
  std::string settings = inst.writeFile("admin/settings.json", installerSettings(f.server.baseUrl()));
  std::string installer = inst.path("admin/" + platform::exeName("qel-installer"));
  ProcessResult stamp = runProgram(platform::joinPath(QEL_BIN_DIR, platform::exeName("qel-stamp")),
                                   {QEL_BINARY, settings, installer}, inst.environment());
  ASSERT_EQ(stamp.status, 0) << stamp;
  keep("installer", runProgram(installer, {}, inst.environment(), inst.home()));
  keep("installed tool", inst.run("qel", {"version"}));

  // The checks are not vacuous: debug lines and request traces were written.
  EXPECT_THAT(runs[0].second.err, HasSubstr(" DEBU "));
  EXPECT_THAT(runs[4].second.err, HasSubstr(v2() ? "Authorization: Basic ******" : "Authorization: Bearer ******"));
  EXPECT_THAT(runs[4].second.err, HasSubstr("trace: "));
  EXPECT_THAT(runs.back().second.err, Not(IsEmpty()));
  expectNoSecretPrinted();

  // No file holds a secret in clear; the configuration files hold them protected. The
  // administrator's own settings and the installer they stamped are theirs.
  EXPECT_THAT(platform::readFile(sb.configPath()).value_or(""), HasSubstr("password: qel-protected:"));
  EXPECT_THAT(platform::readFile(inst.configPath()).value_or(""), HasSubstr("password: qel-protected:"));
  EXPECT_THAT(testsupport::filesHoldingSecrets(sb.root(), secrets()), IsEmpty());
  // The installed copy (~/bin/qel) above all: it ends where the block began.
  EXPECT_THAT(testsupport::filesHoldingSecrets(inst.root(), secrets(installerSettings(f.server.baseUrl())),
                                               {inst.path("admin")}),
              IsEmpty());
  EXPECT_THAT(platform::listDir(tmp).value_or(std::vector<std::string>{"?"}), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(BothApiVersions, Secrets, ::testing::Values("v1", "v2"));

}  // namespace
}  // namespace qel::testing
