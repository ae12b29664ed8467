// The login command: asks for a server and an account, checks them against the server and
// saves them.
#include "cmd/login.hpp"

#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cmd/cmd.hpp"
#include "install/server_url.hpp"
#include "corvan/server_client.hpp"
#include "corvan/status.hpp"
#include "locate/path.hpp"
#include "httplib/url.hpp"
#include "base/text.hpp"
#include "log/log.hpp"

namespace qel::cmd {
namespace {

constexpr std::string_view kVersion2 = "v2";


// Prints the prompt and returns the typed answer without surrounding white space. The
// input ending before an answer ends the command: asking again could never succeed.
base::Result<std::string> ask(const LoginConsole& console, std::string_view prompt) {
  console.out.write(prompt);
  std::optional<std::string> line = console.answers.nextLine();
  if (!line) {
    // The error is reported on a line of its own, not after the prompt.
    console.out.write("\n");
    std::string_view question = prompt.substr(0, prompt.find_last_not_of(": ") + 1);
    return base::fail(fmt::format("no answer to \"{}\": the input has ended", question));
  }
  return std::string(base::trimSpace(*line));
}

// The server part of an entry from an address, or nothing when the address is no http or
// https URL with a host name. Path, query and user information are dropped.
std::optional<config::RemoteConfig> serverFromAddress(std::string address) {
  if (!address.starts_with("http://") && !address.starts_with("https://")) address = "http://" + address;
  auto url = install::parseServerURL(address);
  if (!url || (url->Scheme != "http" && url->Scheme != "https") || url->Hostname.empty()) return std::nullopt;
  config::RemoteConfig server;
  server.Host = url->Hostname;
  server.Port = url->Port;
  server.Protocol = url->Scheme;
  return server;
}

base::Result<config::RemoteConfig> collectHost(const LoginInput& input, const LoginConsole& console) {
  std::string address = input.Host;
  while (true) {
    if (address.empty()) {
      TRY_ASSIGN(address, ask(console, "Enter the host address: "));
      if (address.empty()) {
        console.out.write("Host address is required. Please try again.\n");
        continue;
      }
    }
    if (auto server = serverFromAddress(address)) return *server;
    console.out.write("Invalid host address.\n");
    address.clear();
  }
}

base::Result<std::string> collectUsername(const LoginInput& input, const LoginConsole& console) {
  if (!input.Username.empty()) return input.Username;
  while (true) {
    TRY_ASSIGN(std::string username, ask(console, "Enter the username: "));
    if (!username.empty()) return username;
    console.out.write("Username is required. Please try again.\n");
  }
}

base::Result<std::string> collectPassword(const LoginInput& input, const LoginConsole& console) {
  if (!input.Password.empty()) return input.Password;
  while (true) {
    console.out.write("Enter the password: ");
    base::Result<std::string> password = console.readPassword();
    // The typed line feed was not echoed.
    console.out.write("\n");
    if (!password) return base::fail(password.error().wrap("failed to read the password"));
    if (password->empty()) {
      console.out.write("Password is required. Please try again.\n");
    } else if (password->find('\n') != std::string::npos) {
      console.out.write("Password contains '\n'. Please try again.\n");
    } else {
      return *password;
    }
  }
}

base::Result<std::string> chooseFromMenu(const LoginConsole& console, const std::vector<std::string>& choices) {
  while (true) {
    std::string menu = "Select the API version:\n";
    for (size_t i = 0; i < choices.size(); ++i) menu += fmt::format("  {}) {}\n", i + 1, choices[i]);
    console.out.write(menu);
    TRY_ASSIGN(std::string answer, ask(console, "Enter choice (default 1): "));
    if (answer.empty()) return choices.front();
    for (size_t i = 0; i < choices.size(); ++i) {
      if (answer == std::to_string(i + 1)) return choices[i];
    }
    console.out.write(fmt::format("Invalid choice. Please select 1-{}.\n", choices.size()));
  }
}

base::Result<std::string> collectApiVersion(const LoginInput& input, const LoginConsole& console) {
  const std::vector<std::string> choices = config::VersionNames();
  std::string value = input.APIVersion;
  while (true) {
    if (value.empty()) {
      TRY_ASSIGN(value, chooseFromMenu(console, choices));
    }
    std::string version(base::trimSpace(value));
    if (version.empty()) version = choices.front();
    if (config::VersionTable().count(version) != 0) return version;
    console.out.write(fmt::format("API version must be one of: {}.\n", fmt::join(choices, ", ")));
    value.clear();
  }
}

}  // namespace

base::Result<config::RemoteConfig> collectRemote(const LoginInput& input, const LoginConsole& console) {
  TRY_ASSIGN(config::RemoteConfig remote, collectHost(input, console));
  TRY_ASSIGN(remote.Username, collectUsername(input, console));
  TRY_ASSIGN(remote.Password, collectPassword(input, console));
  TRY_ASSIGN(remote.ApiVersion, collectApiVersion(input, console));
  return remote;
}

base::Status validateRemote(const config::RemoteConfig& remote, platform::OutputStream& out) {
  std::string accountPath;
  std::string maskedToken;
  if (remote.ApiVersion == kVersion2) {
    accountPath = config::VersionTable().at(std::string(kVersion2)) + "/qel/user";
    maskedToken = remote.Username + ":" + log::mask(remote.Password);
  } else {
    accountPath = remote.APIBasePath() + "/user";
    // A password may hold a colon: it is hidden whole.
    maskedToken = log::mask(remote.Password);
  }
  log::debugf("validateRemote: {}, accountURL: {}, token: {}", remote.ApiVersion, accountPath, maskedToken);
  out.write(fmt::format("validating remote via {}\n", httplib::GenerateURL(corvan::EndpointOf(remote), accountPath)));

  TRY_ASSIGN(corvan::Account account, corvan::ClientFor(remote)->GetAccount());
  if (account.Blocked) return base::fail("remote account blocked");
  if (account.Uid != remote.Username) return base::fail("remote username mismatch");
  return base::ok();
}

base::Status runLogin(const LoginInput& input, const LoginConsole& console, config::Config& cfg) {
  TRY_ASSIGN(config::RemoteConfig remote, collectRemote(input, console));
  // A refusal is reported once, by the command's end, with its context.
  if (auto valid = validateRemote(remote, console.out); !valid) {
    base::Error refused = valid.error().wrap("input config is invalid");
    // Logging in again is what is happening: the hint is about the answers just given.
    const std::string server = httplib::GenerateHTTPServer(corvan::EndpointOf(remote));
    if (refused.hint() == corvan::refusedCredentialsHint(server)) {
      refused = refused.withHint(
          fmt::format("hint: the server {} refused this username and password; check them and log in again", server));
    }
    return base::fail(refused);
  }
  cfg.UpdateRemote(remote, console.out);
  TRY(cfg.Save());
  console.out.write(fmt::format("saved remote {}\n", remote.UniqueKey()));
  return base::ok();
}

base::Result<config::Config> loadOrCreateConfig() {
  auto parsed = config::Parse();
  if (parsed || !parsed.error().is(config::ErrConfigFileNotFound)) return parsed;
  config::Config fresh;
  fresh.SetGitPath(locate::FindGitPath());
  return fresh;
}

namespace {

// The password given on standard input: its first line, without the line feed (and a
// carriage return before it).
base::Result<std::string> passwordFromInput(AnswerReader& answers) {
  std::optional<std::string> line = answers.nextLine();
  if (!line) return base::fail("--password-stdin: no password on standard input");
  if (line->empty()) return base::fail("--password-stdin: the password on standard input is empty");
  return std::move(*line);
}

base::Status login(cli::Context& ctx) {
  const cli::FlagSet& flags = ctx.command.flags();
  LoginInput input{flags.getString("host"), flags.getString("username"), flags.getString("password"),
                   flags.getString("api-version")};
  const bool passwordStdin = flags.getBool("password-stdin");
  if (passwordStdin && !input.Password.empty()) {
    return base::fail("--password and --password-stdin are mutually exclusive");
  }
  TRY_ASSIGN(config::Config cfg, loadOrCreateConfig());
  platform::InputStream& in = ctx.in();
  AnswerReader answers(in);
  // The password comes first, so that the answers to any prompts follow it.
  if (passwordStdin) {
    TRY_ASSIGN(input.Password, passwordFromInput(answers));
  }
  // Without a console the password is the next typed line like every other answer, so
  // that the answers read ahead of it are not lost.
  PasswordReader readPassword = platform::readPassword;
  if (!platform::isTerminal(in.nativeHandle())) {
    readPassword = [&answers]() -> base::Result<std::string> {
      std::optional<std::string> line = answers.nextLine();
      if (!line) return base::fail("the input has ended");
      return std::move(*line);
    };
  }
  return runLogin(input, LoginConsole{answers, ctx.out(), readPassword}, cfg);
}

}  // namespace

std::unique_ptr<cli::CommandNode> newLoginCmd(Input&) {
  auto cmd = std::make_unique<cli::CommandNode>("login", "log in to a corvan server");
  cmd->flags().addString("host", 0, "", "Remote host address");
  cmd->flags().addString("username", 'u', "", "Remote username");
  cmd->flags().addString("password", 'p', "", "Remote password");
  cmd->flags().addString("api-version", 0, "", "Remote API version (v1 or v2)");
  cmd->flags().addBool("password-stdin", 0, false, "Take the password from stdin");
  cmd->Run = [](cli::Context& ctx) -> base::Status {
    // A failure is the command's own outcome, one line: the usage block and a repeated
    // message would say nothing more about a refused login or an unanswered prompt.
    return base::outcome(login(ctx));
  };
  return cmd;
}

}  // namespace qel::cmd
