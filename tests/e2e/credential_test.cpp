// The credential-helper personality as git meets it: requests on standard input, the
// configured server's user name and password on standard output, nothing stored.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "support/qel_process.hpp"

namespace qel::testing {
namespace {

using ::testing::IsEmpty;

// The tests start the credential helper as a separate process, feed it a request on standard input
// and compare its exit status and output with fixed answers. The fixture writes this server list
// into a fresh sandbox before each test, so no test sees another's changes. The entries differ in
// protocol and port so that a request can match a host and still be refused. The repeated host
// carries a second login that must not be returned, since the first matching entry wins. The last
// two tests go through git instead of calling the helper directly.
const char* const kServers =
    "    - host: corvan.example.com\n"
    "      port: \"\"\n"
    "      protocol: https\n"
    "      username: alice\n"
    "      password: pa55\n"
    "      api_version: v2\n"
    "    - host: corvan.example.com\n"
    "      port: \"\"\n"
    "      protocol: https\n"
    "      username: second\n"
    "      password: never-chosen\n"
    "      api_version: \"\"\n"
    "    - host: git.example.org\n"
    "      port: \"8443\"\n"
    "      protocol: https\n"
    "      username: bob\n"
    "      password: \"b0b = secret\"\n"
    "      api_version: v1\n"
    "    - host: plain.example.net\n"
    "      port: \"\"\n"
    "      protocol: http\n"
    "      username: carol\n"
    "      password: c4rol\n"
    "      api_version: v1\n"
    "    - host: 127.0.0.1\n"
    "      port: \"41749\"\n"
    "      protocol: http\n"
    "      username: dave\n"
    "      password: d4ve\n"
    "      api_version: v1\n";

const std::string kAlice = "username=alice\npassword=pa55\n";
// The password holds blanks and an equals sign, so this answer also proves that a value is passed
// on whole and not cut at its second "=".
const std::string kBob = "username=bob\npassword=b0b = secret\n";
const std::string kCarol = "username=carol\npassword=c4rol\n";
const std::string kDave = "username=dave\npassword=d4ve\n";

class CredentialHelper : public ::testing::Test {
 protected:
  // The configuration has to exist before a test body runs the helper, as it is the only source of
  // the answers; the test framework builds a new fixture, and so a new sandbox, for each test.
  CredentialHelper() { sandbox_.writeConfig(configYaml(realGitPath(), kServers)); }

  // The action is the single argument and the request goes in on standard input, the same way git
  // calls a credential helper.
  ProcessResult helper(const std::string& action, const std::string& input) {
    return sandbox_.run("git-credential-qel", {action}, {.input = input});
  }

  QelSandbox sandbox_;
};

// An empty answer means that the helper must stay silent, not that the run fails.
struct GetCase {
  std::string title;
  std::string input;
  std::string answer;
};

TEST_F(CredentialHelper, GetAnswersFromTheMatchingServer) {
  const std::string https = "protocol=https\n";
  const std::vector<GetCase> cases = {
      {"bare host", https + "host=corvan.example.com\n\n", kAlice},
      {"first of two servers of the host", https + "host=corvan.example.com\n\n", kAlice},
      {"https default port", https + "host=corvan.example.com:443\n\n", kAlice},
      {"port other than the default", https + "host=corvan.example.com:80\n\n", ""},
      {"configured port", https + "host=git.example.org:8443\n\n", kBob},
      // A request without a port names the protocol's default port, which must be the
      // server's port too: the password never goes to another service of the same host.
      {"no port where another one is configured", https + "host=git.example.org\n\n", ""},
      {"default port where one is configured", https + "host=git.example.org:443\n\n", ""},
      {"other port than the https default", https + "host=corvan.example.com:8443\n\n", ""},
      {"http default port", "protocol=http\nhost=plain.example.net:80\n\n", kCarol},
      {"http without port", "protocol=http\nhost=plain.example.net\n\n", kCarol},
      {"other port than the http default", "protocol=http\nhost=plain.example.net:8080\n\n", ""},
      {"https port on an http server", https + "host=plain.example.net:443\n\n", ""},
      {"configured http port", "protocol=http\nhost=127.0.0.1:41749\n\n", kDave},
      {"configured port with leading zero", "protocol=http\nhost=127.0.0.1:041749\n\n", kDave},
      {"http default port of a server on another port", "protocol=http\nhost=127.0.0.1\n\n", ""},
      {"http port 80 of a server on another port", "protocol=http\nhost=127.0.0.1:80\n\n", ""},
      {"https default port of an http server", https + "host=127.0.0.1\n\n", ""},
      {"https on the http server's port", https + "host=127.0.0.1:41749\n\n", ""},
      // The protocol must be the server's, both ways.
      {"http request for an https server", "protocol=http\nhost=corvan.example.com\n\n", ""},
      {"http request for an https server's port", "protocol=http\nhost=git.example.org:8443\n\n", ""},
      {"no protocol for an https server", "host=corvan.example.com\n\n", ""},
      {"other protocol for an https server", "protocol=ftp\nhost=corvan.example.com\n\n", ""},
      {"ssh request for a server's host", "protocol=ssh\nhost=corvan.example.com\n\n", ""},
      {"https request for an http server", https + "host=plain.example.net\n\n", ""},
      {"no protocol for an http server", "host=plain.example.net\n\n", ""},
      {"host holding a path", https + "host=corvan.example.com/x\n\n", ""},
      {"host holding a user", https + "host=x@corvan.example.com\n\n", ""},
      {"a host name in any letter case", https + "host=Corvan.example.com\n\n", kAlice},
      {"unknown host", https + "host=unknown.example\n\n", ""},
      // The entry without a host answers nothing, and a request without one gets nothing.
      {"no host", "protocol=http\npath=corvan.example.com\n\n", ""},
      {"empty host", "protocol=http\nhost=\n\n", ""},
      {"only a port", "protocol=http\nhost=:80\n\n", ""},
      {"empty input", "", ""},
      {"no final empty line", https + "host=corvan.example.com\n", kAlice},
      {"no final line break", https + "host=corvan.example.com", kAlice},
      {"blanks and carriage return trimmed", "protocol = https\r\nhost = corvan.example.com \r\n\n", kAlice},
      {"last value of a key wins", https + "host=unknown.example\nhost=corvan.example.com\n\n", kAlice},
      {"empty line ends the request", https + "\nhost=corvan.example.com\n", ""},
      {"carriage-return line does not end it", https + "host=unknown.example\r\n\r\nhost=corvan.example.com\n\n", kAlice},
      {"line without equals sign ignored", https + "corvan.example.com\nhost=git.example.org:8443\n\n", kBob},
      {"value holding an equals sign", https + "note=a=b\nhost=corvan.example.com\n\n", kAlice},
      {"line longer than the read buffer", https + "note=" + std::string(10000, 'x') + "\nhost=git.example.org:8443\n\n", kBob},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ProcessResult result = helper("get", c.input);
    // Finding no server is a normal outcome: the request for corvan.example.com:80 also exits with
    // 0, and only its empty output tells git that there is no answer.
    EXPECT_EQ(result.status, 0) << result;
    EXPECT_EQ(result.out, c.answer);
    EXPECT_THAT(result.err, IsEmpty());
  }
}

TEST_F(CredentialHelper, StoreAndEraseConsumeTheRequestAndPrintNothing) {
  // Read before any action runs, so that the comparison at the end covers all the store and erase
  // runs together.
  auto before = platform::readFile(sandbox_.configPath());
  ASSERT_TRUE(before);
  // The inputs cover a finished request, one without its closing empty line, no input at all and a
  // single line of 200001 bytes. The last is larger than the usual 64 KiB pipe buffer on Linux, so
  // a helper that exited without reading would leave the writer with a broken pipe.
  const std::vector<std::string> inputs = {
      "protocol=https\nhost=corvan.example.com\nusername=alice\npassword=other\n\n",
      "protocol=https\nhost=corvan.example.com\nusername=alice\npassword=other\n",
      "",
      std::string(200000, 'x') + "\n",
  };
  for (const char* action : {"store", "erase"}) {
    for (const auto& input : inputs) {
      SCOPED_TRACE(std::string(action) + " with " + std::to_string(input.size()) + " bytes");
      ProcessResult result = helper(action, input);
      EXPECT_EQ(result.status, 0) << result;
      EXPECT_THAT(result.out, IsEmpty());
      EXPECT_THAT(result.err, IsEmpty());
    }
  }
  auto after = platform::readFile(sandbox_.configPath());
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, *before) << "the configuration file is the only store and stays as it was";
}

TEST_F(CredentialHelper, UnknownActionIsAnUnknownCommand) {
  ProcessResult result = helper("frobnicate", "host=corvan.example.com\n\n");
  EXPECT_EQ(result.status, 1) << result;
  // A rejected action must not leak a login on standard output; the complaint belongs on standard
  // error.
  EXPECT_THAT(result.out, ::testing::Not(::testing::HasSubstr("password=")));
  EXPECT_THAT(result.err, ::testing::StartsWith("Error: "));
}

// git itself starts the helper by the name the tool configures ("credential.helper=qel"
// finds git-credential-qel on the search path) and reads its answer.
TEST_F(CredentialHelper, AnswersGitsOwnRequest) {
  sandbox_.link("git-credential-qel");
  // The sandbox's folder comes first, so its links are found before programs of the same name
  // elsewhere, while the rest of the search path stays usable.
  std::string path = sandbox_.path("bin") + ":" + platform::getEnv("PATH").value_or("/usr/bin:/bin");
  RunOptions options{.input = "protocol=https\nhost=git.example.org:8443\n\n", .env = {"PATH=" + path}};
  ProcessResult filled = sandbox_.runGit({"-c", "credential.helper=qel", "credential", "fill"}, options);
  EXPECT_EQ(filled.status, 0) << filled;
  // git's fill command repeats the protocol and host it was given and then adds what the helper
  // supplied, so the expected text is the request without its empty line followed by bob's two
  // lines.
  EXPECT_EQ(filled.out, "protocol=https\nhost=git.example.org:8443\n" + kBob);

  // An unknown host, and the https server's host asked for over plain http: git gets no
  // answer (and, with no terminal to prompt on, fails).
  for (const char* input : {"protocol=https\nhost=unknown.example\n\n", "protocol=http\nhost=git.example.org:8443\n\n"}) {
    // Only the input is replaced; the search path set above stays, so the helper is still found
    // and the failure comes from its silence.
    options.input = input;
    ProcessResult unanswered = sandbox_.runGit({"-c", "credential.helper=qel", "credential", "fill"}, options);
    EXPECT_NE(unanswered.status, 0) << input << unanswered;
    EXPECT_THAT(unanswered.out, IsEmpty()) << input;
  }
}

// git without a copy of itself in its exec path (git for Windows) asks its helper through
// the git on the search path, the stand-in: the helper still answers, and a run the tool
// judged off the servers still gets nothing.
TEST_F(CredentialHelper, AnswersThroughTheStandInAsHandedDown) {
  sandbox_.link("git");
  sandbox_.link("git-credential-qel");
  std::string path = sandbox_.path("bin") + ":" + platform::getEnv("PATH").value_or("/usr/bin:/bin");
  RunOptions options{.input = "protocol=https\nhost=git.example.org:8443\n\n", .env = {"PATH=" + path}};
  ProcessResult answered = sandbox_.run("git", {"credential-qel", "get"}, options);
  EXPECT_EQ(answered.status, 0) << answered;
  // Here the output is the helper's alone, without the protocol and host lines that git's fill
  // command would add.
  EXPECT_EQ(answered.out, kBob);

  // The request and search path stay the same as in the run that was answered, so this variable
  // alone accounts for the refusal. The refusal is silent and exits with 0, just like a request
  // for an unknown host.
  options.env.push_back("QEL_CREDENTIAL_ROUTE=none");
  ProcessResult refused = sandbox_.run("git", {"credential-qel", "get"}, options);
  EXPECT_EQ(refused.status, 0) << refused;
  EXPECT_THAT(refused.out, IsEmpty());
}

}  // namespace
}  // namespace qel::testing
