// The credential helper's handlers read git's request from the input they are handed and
// answer on the output they are handed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cmd/cmd.hpp"
#include "git/routing.hpp"
#include "support/configured_server.hpp"
#include "support/scoped_env.hpp"

namespace qel::cmd {
namespace {

// A request git writes, remembering how much of it the helper read.
class RequestInput final : public platform::InputStream {
 public:
  explicit RequestInput(std::string text) : text_(std::move(text)) {}
  size_t read(char* buffer, size_t size) override {
    const size_t n = text_.copy(buffer, size, pos_);
    pos_ += n;
    return n;
  }
  bool readWhole() const { return pos_ == text_.size(); }

 private:
  std::string text_;
  size_t pos_ = 0;
};

struct Answered {
  std::string out;
  bool inputReadWhole = false;
};

// Runs one action of the helper with the request as its only input.
Answered runHelper(const std::string& action, const std::string& request) {
  Input input;
  input.config = std::make_unique<config::Config>();
  input.config->Remotes = {testsupport::configuredServer("corvan.example.com", "8443", "https", "alice", "s3cret")};
  auto root = newCredentialCmd(input);
  cli::CommandNode* command = root->findCommand(action);
  EXPECT_NE(command, nullptr) << action;
  if (command == nullptr) return {};
  auto in = std::make_shared<RequestInput>(request);
  auto out = std::make_shared<platform::BufferStream>();
  auto err = std::make_shared<platform::BufferStream>();
  const platform::Streams streams{in, out, err};
  const std::vector<std::string> args;
  cli::Context context{*command, args, streams};
  EXPECT_TRUE(command->Run(context).has_value()) << action;
  EXPECT_EQ(err->data(), "") << action;
  return {out->data(), in->readWhole()};
}

TEST(CredentialHelper, AnswersTheRequestOnTheGivenStreams) {
  struct Case {
    std::string action;
    std::string request;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"get", "protocol=https\nhost=corvan.example.com:8443\n\n", "username=alice\npassword=s3cret\n"},
      {"get", "protocol=https\nhost=corvan.example.com:8443\npath=team/app.git\n",
       "username=alice\npassword=s3cret\n"},
      {"get", "protocol=https\nhost=corvan.example.com\n\n", ""},
      {"get", "protocol=http\nhost=corvan.example.com:8443\n\n", ""},
      {"get", "protocol=https\nhost=other.example.com:8443\n\n", ""},
      {"store", "protocol=https\nhost=corvan.example.com:8443\nusername=alice\npassword=s3cret\n\n", ""},
      {"erase", "protocol=https\nhost=corvan.example.com:8443\n\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action + ": " + c.request);
    const Answered answered = runHelper(c.action, c.request);
    EXPECT_EQ(answered.out, c.answer);
    EXPECT_TRUE(answered.inputReadWhole);
  }
}

TEST(CredentialHelper, AGitJudgedOffEveryServerGetsNoPasswordButItsRequestIsRead) {
  testsupport::ScopedEnv notRouted(std::string(git::kRouteVariable), std::string(git::kNotRouted));
  const Answered answered = runHelper("get", "protocol=https\nhost=corvan.example.com:8443\n\n");
  EXPECT_EQ(answered.out, "");
  EXPECT_TRUE(answered.inputReadWhole);
}

}  // namespace
}  // namespace qel::cmd
