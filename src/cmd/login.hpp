// "qel login": collects a server entry from flags or console prompts, proves it by
// fetching the account from the server, and saves it in the configuration file.
#pragma once

#include <functional>
#include <string>

#include "base/error.hpp"
#include "cmd/answers.hpp"
#include "config/config.hpp"
#include "platform/platform.hpp"

namespace qel::cmd {

// The values given by flags; an empty one is asked for at a prompt.
struct LoginInput {
  std::string Host;
  std::string Username;
  std::string Password;
  std::string APIVersion;
};

// Reads a password from the console without showing it.
using PasswordReader = std::function<base::Result<std::string>()>;

// Where the command's prompts and answers go.
struct LoginConsole {
  AnswerReader& answers;
  platform::OutputStream& out;
  PasswordReader readPassword;
};

// Collects the entry, validates it against the server, adds it to cfg and saves cfg.
base::Status runLogin(const LoginInput& input, const LoginConsole& console, config::Config& cfg);

// The entry from the flags, asking at a prompt for every value a flag does not give.
base::Result<config::RemoteConfig> collectRemote(const LoginInput& input, const LoginConsole& console);

// Fetches the account with the entry's credentials: it must exist, not be blocked and
// carry the entry's user name.
base::Status validateRemote(const config::RemoteConfig& remote, platform::OutputStream& out);

// The configuration file, or a fresh configuration naming the git on the search path
// when there is no file yet.
base::Result<config::Config> loadOrCreateConfig();

}  // namespace qel::cmd
