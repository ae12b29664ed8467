#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/execute.hpp"
#include "cmd/answers.hpp"
#include "cmd/cmd.hpp"
#include "cmd/login.hpp"
#include "support/configured_server.hpp"
#include "support/corvan_server.hpp"
#include "support/log_capture.hpp"
#include "support/scratch_dir.hpp"

namespace qel::cmd {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// ---- Reading answers ---------------------------------------------------------------------

// Hands out its text a few bytes per read, as a pipe may.
class TrickleInput final : public platform::InputStream {
 public:
  TrickleInput(std::string data, size_t step) : data_(std::move(data)), step_(step) {}
  size_t read(char* buffer, size_t size) override {
    size_t n = std::min({size, step_, data_.size() - pos_});
    data_.copy(buffer, n, pos_);
    pos_ += n;
    return n;
  }

 private:
  std::string data_;
  size_t step_;
  size_t pos_ = 0;
};

std::vector<std::string> allLines(platform::InputStream& in) {
  AnswerReader reader(in);
  std::vector<std::string> lines;
  while (auto line = reader.nextLine()) lines.push_back(*line);
  EXPECT_EQ(reader.nextLine(), std::nullopt);
  return lines;
}

TEST(AnswerReader, SplitsLinesAcrossReadsAndKeepsTheUnendedRest) {
  const std::string longLine(10000, 'x');
  const std::string text = "first\r\n\nsecond \n" + longLine + "\nlast without end";
  const std::vector<std::string> expected = {"first", "", "second ", longLine, "last without end"};
  for (size_t step : {size_t(1), size_t(3), size_t(4096), text.size()}) {
    TrickleInput in(text, step);
    EXPECT_EQ(allLines(in), expected) << "step " << step;
  }
  platform::StringInput empty("");
  EXPECT_TRUE(allLines(empty).empty());
}

// ---- Collecting the entry ----------------------------------------------------------------

config::RemoteConfig remote(std::string host, std::string port, std::string protocol, std::string user,
                            std::string password, std::string version) {
  return testsupport::configuredServer(std::move(host), std::move(port), std::move(protocol), std::move(user),
                                       std::move(password), std::move(version));
}

LoginInput flags(std::string host, std::string user = {}, std::string password = {}, std::string version = {}) {
  return LoginInput{std::move(host), std::move(user), std::move(password), std::move(version)};
}

struct Console {
  explicit Console(std::string typed, std::vector<std::string> passwords = {})
      : in(std::move(typed)), answers(in), passwords(passwords.begin(), passwords.end()) {}

  LoginConsole view() {
    return LoginConsole{answers, out, [this]() -> base::Result<std::string> {
                          if (passwords.empty()) return base::fail("EOF");
                          std::string next = passwords.front();
                          passwords.pop_front();
                          return next;
                        }};
  }

  platform::StringInput in;
  AnswerReader answers;
  platform::BufferStream out;
  std::deque<std::string> passwords;
};

const std::string kMenu = "Select the API version:\n  1) v1\n  2) v2\nEnter choice (default 1): ";

struct CollectCase {
  std::string name;
  LoginInput flags;
  std::string typed;
  std::vector<std::string> passwords;
  std::string output;
  config::RemoteConfig expected;  // Host, Port, Protocol, Username, Password, ApiVersion
};

TEST(CollectRemote, FlagsAndAnswers) {
  const std::vector<CollectCase> cases = {
      {"every value by flag: no prompt",
       flags("https://srv.example:8443/some/path?q=1", "alice", "secret", "v2"),
       "",
       {},
       "",
       remote("srv.example", "8443", "https", "alice", "secret", "v2")},
      {"every value typed, empty answers asked again",
       {},
       "  \nsrv.example\n\n  alice \t\n\n",
       {"", "a\nb", " pw "},
       "Enter the host address: Host address is required. Please try again.\n"
       "Enter the host address: "
       "Enter the username: Username is required. Please try again.\nEnter the username: "
       "Enter the password: \nPassword is required. Please try again.\n"
       "Enter the password: \nPassword contains '\n'. Please try again.\n"
       "Enter the password: \n" +
           kMenu,
       remote("srv.example", "", "http", "alice", " pw ", "v1")},
      {"a bad host flag is asked for again; an explicit https scheme is kept",
       flags("http://bad host", "u", "p", "v1"),
       "https://[::1]\n",
       {},
       "Invalid host address.\nEnter the host address: ",
       remote("::1", "", "https", "u", "p", "v1")},
      {"typed addresses that are no http URL",
       flags("", " bob ", "p", " v2 "),
       "srv example\nhttp://\nsrv:port\nuser@srv.example:8080/x\n",
       {},
       "Enter the host address: Invalid host address.\nEnter the host address: Invalid host address.\n"
       "Enter the host address: Invalid host address.\nEnter the host address: ",
       remote("srv.example", "8080", "http", " bob ", "p", "v2")},
      {"an unknown version flag shows the menu; a bad choice shows it again",
       flags("srv", "u", "p", "v3"),
       "3\nv2\n 2 \n",
       {},
       "API version must be one of: v1, v2.\n" + kMenu + "Invalid choice. Please select 1-2.\n" + kMenu +
           "Invalid choice. Please select 1-2.\n" + kMenu,
       remote("srv", "", "http", "u", "p", "v2")},
      {"a version flag of blanks takes the first choice",
       flags("srv", "u", "p", "   "),
       "",
       {},
       "",
       remote("srv", "", "http", "u", "p", "v1")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Console console(c.typed, c.passwords);
    auto collected = collectRemote(c.flags, console.view());
    ASSERT_TRUE(collected) << collected.error().message();
    EXPECT_EQ(console.out.data(), c.output);
    EXPECT_EQ(*collected, c.expected);
  }
}

TEST(CollectRemote, TheEndOfTheInputEndsTheCommand) {
  struct Case {
    LoginInput flags;
    std::string typed;
    std::string error;
  };
  const Case cases[] = {
      {{}, "", "no answer to \"Enter the host address\": the input has ended"},
      {{}, "\n\n", "no answer to \"Enter the host address\": the input has ended"},
      {flags("srv"), "", "no answer to \"Enter the username\": the input has ended"},
      {flags("srv", "u"), "", "failed to read the password: EOF"},
      {flags("srv", "u", "p"), "9\n", "no answer to \"Enter choice (default 1)\": the input has ended"},
  };
  for (const auto& c : cases) {
    Console console(c.typed);
    auto collected = collectRemote(c.flags, console.view());
    ASSERT_FALSE(collected) << c.typed;
    EXPECT_EQ(collected.error().message(), c.error);
    EXPECT_EQ(console.out.data().back(), '\n');
  }
}

// ---- Validating against the server ----------------------------------------------------------

nlohmann::json serverState() {
  return {{"accounts",
           {{{"uid", "alice"}, {"password", "pw-alice"}, {"token", "tok-alice"}},
            {{"uid", "bob"}, {"password", "pw-bob"}, {"token", "tok-bob"}, {"blocked", true}}}}};
}

config::RemoteConfig remoteFor(const testing::CorvanServer& server, std::string user, std::string password,
                               std::string version) {
  return remote(server.host(), server.portText(), "http", std::move(user), std::move(password), std::move(version));
}

TEST(ValidateRemote, AcceptsOnlyAnUnblockedAccountOfTheSameName) {
  testing::CorvanServer server(serverState());
  struct Case {
    std::string user, password, version;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"alice", "tok-alice", "v1", std::nullopt},
      {"alice", "pw-alice", "v2", std::nullopt},
      {"bob", "tok-bob", "v1", "remote account blocked"},
      // Version 2 cannot tell a blocked account.
      {"bob", "pw-bob", "v2", std::nullopt},
      {"Alice", "tok-alice", "v1", "remote username mismatch"},
      // The server takes the user git with a token as that token's owner.
      {"git", "tok-alice", "v2", "remote username mismatch"},
      {"alice", "wrong", "v1", "access denied"},
      {"alice", "wrong", "v2", "access denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user + " " + c.version);
    platform::BufferStream out;
    auto valid = validateRemote(remoteFor(server, c.user, c.password, c.version), out);
    EXPECT_EQ(valid ? std::nullopt : std::optional(valid.error().message()), c.error);
    std::string path = c.version == "v2" ? "/api/v2/qel/user" : "/api/v1/user";
    EXPECT_EQ(out.data(), "validating remote via " + server.baseUrl() + path + "\n");
  }
}

TEST(ValidateRemote, TheDebugLineMasksEveryPartOfThePassword) {
  testing::CorvanServer server(serverState());
  testsupport::LogCapture log;
  platform::BufferStream out;
  ASSERT_TRUE(validateRemote(remoteFor(server, "alice", "tok-alice", "v1"), out));
  ASSERT_TRUE(validateRemote(remoteFor(server, "alice", "pw-alice", "v2"), out));
  // A version 1 password holding a colon is still hidden whole.
  (void)validateRemote(remoteFor(server, "alice", "tok:secret-part", "v1"), out);
  EXPECT_THAT(log.text(), HasSubstr("validateRemote: v1, accountURL: /api/v1/user, token: ******"));
  EXPECT_THAT(log.text(), HasSubstr("validateRemote: v2, accountURL: /api/v2/qel/user, token: alice:******"));
  for (const char* secret : {"tok-alice", "pw-alice", "tok:", "secret-part"}) {
    EXPECT_THAT(log.text(), Not(HasSubstr(secret)));
  }
}

TEST(ValidateRemote, AnUnreachableServerFailsWithTheClientsError) {
  std::string closedPort;
  {
    testing::CorvanServer gone;
    closedPort = gone.portText();
  }
  platform::BufferStream out;
  auto valid = validateRemote(remote("127.0.0.1", closedPort, "http", "alice", "tok-alice", "v1"), out);
  ASSERT_FALSE(valid);
  EXPECT_FALSE(valid.error().message().empty());
}

// ---- The whole command -------------------------------------------------------------------

TEST(RunLogin, SavesOnlyAValidEntry) {
  testsupport::ScratchHome home;
  testing::CorvanServer server(serverState());
  config::Config cfg;
  cfg.SetGitPath("/usr/bin/git");

  Console first("");
  ASSERT_TRUE(runLogin(flags(server.baseUrl(), "alice", "tok-alice", "v1"), first.view(), cfg));
  const std::string key = server.host() + ":" + server.portText();
  EXPECT_EQ(first.out.data(),
            "validating remote via " + server.baseUrl() + "/api/v1/user\nsaved remote " + key + "\n");
  auto saved = config::Parse();
  ASSERT_TRUE(saved) << saved.error().message();
  ASSERT_EQ(saved->Remotes.size(), 1u);
  EXPECT_EQ(saved->Remotes[0], remoteFor(server, "alice", "tok-alice", "v1"));

  const std::string path = *config::FilePath();
  const std::string before = platform::readFile(path).value_or("<unreadable>");
  Console failing("");
  testsupport::LogCapture log;
  auto refused = runLogin(flags(server.baseUrl(), "bob", "tok-bob", "v1"), failing.view(), cfg);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "input config is invalid: remote account blocked");
  // Reported once, by the command's end, not logged here as well.
  EXPECT_THAT(log.text(), Not(HasSubstr("remote account blocked")));
  EXPECT_EQ(platform::readFile(path).value_or("<unreadable>"), before);

  Console again("");
  ASSERT_TRUE(runLogin(flags(server.baseUrl(), "alice", "pw-alice", "v2"), again.view(), cfg));
  EXPECT_EQ(again.out.data(), "validating remote via " + server.baseUrl() + "/api/v2/qel/user\nupdate remote " +
                                  key + "\nsaved remote " + key + "\n");
  saved = config::Parse();
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->Remotes.size(), 1u);
  EXPECT_EQ(saved->Remotes[0].ApiVersion, "v2");
}

// The password (--password-stdin) and the answers to the prompts come from the input the
// command is handed, one after the other.
TEST(LoginCommand, ReadsThePasswordAndTheAnswersFromItsOwnInput) {
  testsupport::ScratchHome home;
  testing::CorvanServer server(serverState());
  Input input;
  auto login = newLoginCmd(input);
  auto out = std::make_shared<platform::BufferStream>();
  auto err = std::make_shared<platform::BufferStream>();
  const platform::Streams streams{std::make_shared<platform::StringInput>("tok-alice\nalice\n"), out, err};
  auto status = cli::execute(*login, {"--host", server.baseUrl(), "--api-version", "v1", "--password-stdin"}, streams);
  ASSERT_TRUE(status) << status.error().message() << err->data();
  const std::string key = server.host() + ":" + server.portText();
  EXPECT_EQ(out->data(), "Enter the username: validating remote via " + server.baseUrl() +
                             "/api/v1/user\nsaved remote " + key + "\n");
  auto saved = config::Parse();
  ASSERT_TRUE(saved) << saved.error().message();
  ASSERT_EQ(saved->Remotes.size(), 1u);
  EXPECT_EQ(saved->Remotes[0], remoteFor(server, "alice", "tok-alice", "v1"));
}

TEST(LoadOrCreateConfig, WithoutAFileStartsFromTheGitOnTheSearchPath) {
  testsupport::ScratchHome home;
  auto cfg = loadOrCreateConfig();
  ASSERT_TRUE(cfg) << cfg.error().message();
  EXPECT_TRUE(cfg->Remotes.empty());
  EXPECT_TRUE(cfg->Plugins.empty());
  EXPECT_FALSE(cfg->Git.Path.empty());

  ASSERT_TRUE(platform::writeFile(home.join(".qel.yaml"), "remotes: {not: a list}\n"));
  auto broken = loadOrCreateConfig();
  ASSERT_FALSE(broken);
  EXPECT_THAT(broken.error().message(), HasSubstr("unmarshal config file failed"));
}

}  // namespace
}  // namespace qel::cmd
