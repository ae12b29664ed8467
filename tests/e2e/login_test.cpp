// "qel login" as a user runs it: values by flags or typed at the prompts (the password on
// a real terminal without echo), proven against the local server, and saved with the
// password protected; refused entries leave the file as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "config/config.hpp"
#include "platform/platform.hpp"
#include "support/corvan_server.hpp"
#include "support/qel_process.hpp"
#include "support/scoped_env.hpp"

namespace qel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

nlohmann::json serverState() {
  return {{"accounts",
           {{{"uid", "alice"}, {"password", "pw-alice"}, {"token", "tok-alice"}},
            {{"uid", "bob"}, {"password", "pw-bob"}, {"token", "tok-bob"}, {"blocked", true}}}}};
}

// A failed login says why on one line: no usage block, nothing repeated on standard output.
void expectReportedOnce(const ProcessResult& result, const std::string& error) {
  const std::string both = result.out + result.err;
  EXPECT_NE(both.find(error), std::string::npos) << result;
  EXPECT_EQ(both.find(error), both.rfind(error)) << result;
  EXPECT_THAT(result.err, Not(HasSubstr("Usage:"))) << result;
}

class Login : public ::testing::Test {
 protected:
  std::string key() const { return server.host() + ":" + server.portText(); }
  std::string accountUrl(const std::string& version) const {
    return server.baseUrl() + (version == "v2" ? "/api/v2/qel/user" : "/api/v1/user");
  }
  ProcessResult login(const std::vector<std::string>& args, const std::string& input = {}) const {
    std::vector<std::string> all = {"login"};
    all.insert(all.end(), args.begin(), args.end());
    return sandbox.run("qel", all, {.input = input});
  }
  std::string configText() const { return platform::readFile(sandbox.configPath()).value_or("<unreadable>"); }
  // The saved servers, read with the sandbox's home (where the protection key lives).
  std::vector<config::RemoteConfig> savedRemotes() const {
    testsupport::ScopedEnv home(std::string(platform::kHomeVariable), sandbox.home());
    auto cfg = config::ParseFile(sandbox.configPath());
    EXPECT_TRUE(cfg) << cfg.error().message();
    return cfg ? cfg->Remotes : std::vector<config::RemoteConfig>{};
  }

  CorvanServer server{serverState()};
  QelSandbox sandbox;
};

TEST_F(Login, FlagsSaveTheEntryAndASecondLoginReplacesIt) {
  ProcessResult first = login({"--host", server.baseUrl(), "-u", "alice", "-p", "tok-alice", "--api-version", "v1"});
  ASSERT_EQ(first.status, 0) << first;
  EXPECT_EQ(first.out, "validating remote via " + accountUrl("v1") + "\nsaved remote " + key() + "\n");

  auto remotes = savedRemotes();
  ASSERT_EQ(remotes.size(), 1u);
  EXPECT_EQ(remotes[0].Host, server.host());
  EXPECT_EQ(remotes[0].Port, server.portText());
  EXPECT_EQ(remotes[0].Protocol, "http");
  EXPECT_EQ(remotes[0].Username, "alice");
  EXPECT_EQ(remotes[0].Password, "tok-alice");
  EXPECT_EQ(remotes[0].ApiVersion, "v1");
  // The file never holds the password in clear, and only its owner may read it.
  EXPECT_THAT(configText(), Not(HasSubstr("tok-alice")));
  EXPECT_THAT(configText(), HasSubstr("password: qel-protected:"));
  EXPECT_EQ(platform::fileMode(sandbox.configPath()).value_or(-1) & 0077, 0);

  ProcessResult second = login({"--host", server.baseUrl(), "--username=alice", "--password=pw-alice", "--api-version=v2"});
  ASSERT_EQ(second.status, 0) << second;
  EXPECT_EQ(second.out, "validating remote via " + accountUrl("v2") + "\nupdate remote " + key() + "\nsaved remote " +
                            key() + "\n");
  remotes = savedRemotes();
  ASSERT_EQ(remotes.size(), 1u);
  EXPECT_EQ(remotes[0].Password, "pw-alice");
  EXPECT_EQ(remotes[0].ApiVersion, "v2");
  EXPECT_THAT(configText(), Not(HasSubstr("pw-alice")));

  // Every validation reached the server with the account it names.
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]["account"], "alice");
  EXPECT_EQ(seen[1]["account"], "alice");
}

TEST_F(Login, ARefusedEntryLeavesTheFileUnchanged) {
  ASSERT_EQ(login({"--host", server.baseUrl(), "-u", "alice", "-p", "tok-alice", "--api-version", "v1"}).status, 0);
  const std::string before = configText();

  std::string closedPort;
  {
    CorvanServer gone;
    closedPort = gone.portText();
  }
  struct Case {
    std::vector<std::string> args;
    std::string error;  // empty: whatever the client reports
  };
  const std::vector<Case> cases = {
      {{"--host", server.baseUrl(), "-u", "carol", "-p", "tok-alice", "--api-version", "v1"}, "remote username mismatch"},
      {{"--host", server.baseUrl(), "-u", "git", "-p", "tok-alice", "--api-version", "v2"}, "remote username mismatch"},
      {{"--host", server.baseUrl(), "-u", "bob", "-p", "tok-bob", "--api-version", "v1"}, "remote account blocked"},
      {{"--host", server.baseUrl(), "-u", "alice", "-p", "wrong", "--api-version", "v2"}, "access denied"},
      {{"--host", "http://127.0.0.1:" + closedPort, "-u", "alice", "-p", "tok-alice", "--api-version", "v1"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ProcessResult result = login(c.args);
    EXPECT_EQ(result.status, 1) << result;
    EXPECT_THAT(result.err, HasSubstr(" FATA input config is invalid: " + c.error));
    expectReportedOnce(result, "input config is invalid");
    EXPECT_THAT(result.out, Not(HasSubstr("saved remote")));
    EXPECT_EQ(configText(), before);
  }
}

TEST_F(Login, AnswersTypedOnStandardInput) {
  // Without a terminal the password is the next line of the input.
  ProcessResult result = login({}, "\n" + key() + "\n  alice  \ntok-alice\n7\n\n");
  ASSERT_EQ(result.status, 0) << result;
  const std::string menu = "Select the API version:\n  1) v1\n  2) v2\nEnter choice (default 1): ";
  EXPECT_EQ(result.out, "Enter the host address: Host address is required. Please try again.\n"
                        "Enter the host address: Enter the username: Enter the password: \n" +
                            menu + "Invalid choice. Please select 1-2.\n" + menu + "validating remote via " +
                            accountUrl("v1") + "\nsaved remote " + key() + "\n");
  auto remotes = savedRemotes();
  ASSERT_EQ(remotes.size(), 1u);
  EXPECT_EQ(remotes[0].Username, "alice");
  EXPECT_EQ(remotes[0].Password, "tok-alice");
  EXPECT_EQ(remotes[0].Protocol, "http");
}

TEST_F(Login, InputThatEndsBeforeTheAnswersEndsTheCommand) {
  const std::string before = configText();
  struct Case {
    std::vector<std::string> args;
    std::string input, error;
  };
  const std::vector<Case> cases = {
      {{}, "", "no answer to \"Enter the host address\": the input has ended"},
      {{"--host", key()}, "alice\n", "failed to read the password: the input has ended"},
      {{"--host", key(), "-u", "alice", "-p", "tok-alice"}, "5\n", "no answer to \"Enter choice (default 1)\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    ProcessResult result = login(c.args, c.input);
    EXPECT_EQ(result.status, 1) << result;
    EXPECT_THAT(result.err, HasSubstr(" FATA " + c.error));
    expectReportedOnce(result, c.error);
    EXPECT_EQ(configText(), before);
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(Login, ThePasswordFromStandardInput) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
  };
  // One line, its line feed (and a carriage return before it) dropped; prompts for values
  // the flags do not give read the lines after it.
  const std::vector<Case> cases = {
      {{"--host", server.baseUrl(), "-u", "alice", "--api-version", "v1"}, "tok-alice\n"},
      {{"--host", server.baseUrl(), "-u", "alice", "--api-version", "v1"}, "tok-alice\r\n"},
      {{"--host", server.baseUrl(), "-u", "alice", "--api-version", "v1"}, "tok-alice"},
      {{"--host", server.baseUrl(), "--api-version", "v1"}, "tok-alice\nalice\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.input));
    std::vector<std::string> args = c.args;
    args.push_back("--password-stdin");
    ProcessResult result = login(args, c.input);
    ASSERT_EQ(result.status, 0) << result;
    EXPECT_THAT(result.out, Not(HasSubstr("Enter the password")));
    EXPECT_THAT(result.out, HasSubstr("saved remote " + key() + "\n"));
    auto remotes = savedRemotes();
    ASSERT_EQ(remotes.size(), 1u);
    EXPECT_EQ(remotes[0].Username, "alice");
    EXPECT_EQ(remotes[0].Password, "tok-alice");
  }
  EXPECT_THAT(configText(), Not(HasSubstr("tok-alice")));

  const std::string before = configText();
  const std::vector<std::string> flags = {"--host", server.baseUrl(), "--api-version", "v1", "--password-stdin"};
  const std::vector<std::pair<Case, std::string>> refused = {
      {{{"-u", "alice", "-p", "tok-alice"}, "tok-alice\n"}, "--password and --password-stdin are mutually exclusive"},
      {{{"-u", "alice"}, ""}, "--password-stdin: no password on standard input"},
      {{{"-u", "alice"}, "\ntok-alice\n"}, "--password-stdin: the password on standard input is empty"},
      {{{"-u", "carol"}, "tok-alice\n"}, "input config is invalid: remote username mismatch"},
  };
  for (const auto& [c, error] : refused) {
    SCOPED_TRACE(error);
    std::vector<std::string> args = flags;
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessResult result = login(args, c.input);
    EXPECT_EQ(result.status, 1) << result;
    EXPECT_THAT(result.err, HasSubstr(" FATA " + error + "\n"));
    expectReportedOnce(result, error);
    EXPECT_EQ(configText(), before);
  }
}

// ---- On a terminal ------------------------------------------------------------------------

// The built executable on a pseudo-terminal: standard input, output and error are all the
// terminal, as when a user types at a console.
class TerminalRun {
 public:
  TerminalRun(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
              const std::string& workdir) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (::chdir(workdir.c_str()) != 0) ::_exit(126);
      ::execve(program.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
  }
  ~TerminalRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  bool started() const { return pid_ > 0 && master_ >= 0; }
  const std::string& screen() const { return screen_; }

  // Reads until text has appeared after what was seen before; false when the terminal
  // closes first or nothing comes for a long while (a hung child fails the test instead
  // of hanging it).
  bool waitFor(std::string_view text) {
    while (true) {
      size_t found = screen_.find(text, seen_);
      if (found != std::string::npos) {
        seen_ = found + text.size();
        return true;
      }
      if (!readSome(kPatienceMs)) return false;
    }
  }

  // Waits until the program has switched echo off, as a password prompt does. The
  // terminal's settings are shared by both ends, so the master sees the change.
  bool waitForEchoOff() {
    for (int i = 0; i < kPatienceMs / 10; ++i) {
      termios settings{};
      if (::tcgetattr(master_, &settings) == 0 && (settings.c_lflag & ECHO) == 0) return true;
      (void)readSome(10);
    }
    return false;
  }

  bool echoOn() const {
    termios settings{};
    return ::tcgetattr(master_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
  }

  void type(std::string_view text) { (void)!::write(master_, text.data(), text.size()); }

  // Reads to the end and returns the exit status (-1 when it did not end normally).
  int finish() {
    while (readSome(kPatienceMs)) {
    }
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  static constexpr int kPatienceMs = 30000;

  bool readSome(int timeoutMs) {
    pollfd fd{master_, POLLIN, 0};
    int ready = ::poll(&fd, 1, timeoutMs);
    if (ready <= 0) return ready == 0 && timeoutMs < kPatienceMs;
    char buffer[4096];
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;  // EIO once the child has closed the terminal
    screen_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  std::string screen_;
  size_t seen_ = 0;
};

TEST_F(Login, ThePasswordIsTypedOnTheTerminalWithoutEcho) {
  TerminalRun run(sandbox.link("qel"), {"login"}, sandbox.environment(), sandbox.home());
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.waitFor("Enter the host address: ")) << run.screen();
  run.type(key() + "\n");
  ASSERT_TRUE(run.waitFor("Enter the username: ")) << run.screen();
  run.type("alice\n");
  ASSERT_TRUE(run.waitFor("Enter the password: ")) << run.screen();
  // Typing before echo is off would show the password (and the switch discards it).
  ASSERT_TRUE(run.waitForEchoOff()) << run.screen();
  run.type("tok-alice\n");
  ASSERT_TRUE(run.waitFor("Enter choice (default 1): ")) << run.screen();
  EXPECT_TRUE(run.echoOn()) << "echo was not switched back on";
  run.type("\n");
  EXPECT_EQ(run.finish(), 0) << run.screen();
  EXPECT_THAT(run.screen(), HasSubstr("validating remote via " + accountUrl("v1")));
  EXPECT_THAT(run.screen(), HasSubstr("saved remote " + key()));
  // The typed answers were echoed, the password was not.
  EXPECT_THAT(run.screen(), HasSubstr("alice"));
  EXPECT_THAT(run.screen(), Not(HasSubstr("tok-alice")));
  auto remotes = savedRemotes();
  ASSERT_EQ(remotes.size(), 1u);
  EXPECT_EQ(remotes[0].Password, "tok-alice");
}

}  // namespace
}  // namespace qel::testing
