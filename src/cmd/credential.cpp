// The credential-helper personality: answers git's "get" with the configured server's
// user name and password; "store" and "erase" only consume the request.
#include <map>

#include <fmt/format.h>

#include "cmd/cmd.hpp"
#include "cmd/credential_request.hpp"
#include "git/routing.hpp"
#include "git/url.hpp"
#include "platform/platform.hpp"

namespace qel::cmd {
namespace {

std::unique_ptr<cli::CommandNode> consumeOnly(const char* name, const char* shortText) {
  auto cmd = std::make_unique<cli::CommandNode>(name, shortText);
  cmd->Run = [](cli::Context& ctx) -> base::Status {
    (void)readCredentialRequest(ctx.in());
    return base::ok();
  };
  return cmd;
}

}  // namespace

std::string answerCredentialGet(const std::map<std::string, std::string>& request,
                                const std::vector<config::RemoteConfig>& remotes) {
  auto field = [&](const char* key) {
    auto found = request.find(key);
    return found == request.end() ? std::string() : found->second;
  };
  const std::string host = field("host");
  const std::string protocol = field("protocol");
  // git asks for passwords of http and https servers only. A host field is a host with an
  // optional ":port"; anything else in it is not a request git makes.
  if (protocol != "http" && protocol != "https") return {};
  if (host.empty() || host.front() == ':' || host.find_first_of("/@?#\\") != std::string::npos) return {};
  // The same test as the in-scope decision: protocol, host and port (the protocol's default
  // when the request names none) must all be the server's.
  const config::RemoteConfig* server = git::ConfiguredServerOf(remotes, protocol + "://" + host + "/");
  if (server == nullptr) return {};
  return fmt::format("username={}\npassword={}\n", server->Username, server->Password);
}

std::unique_ptr<cli::CommandNode> newCredentialCmd(Input& input) {
  auto root = std::make_unique<cli::CommandNode>("git-credential-qel", "qel credential helper");
  root->PreRun = [&input](cli::Context& ctx) { return commonPreRun(input, ctx); };
  auto get = std::make_unique<cli::CommandNode>("get", "get credential");
  get->Run = [&input](cli::Context& ctx) -> base::Status {
    auto request = readCredentialRequest(ctx.in());
    // A git the tool started without routing it was judged off every configured server:
    // whatever address it was led to since, it gets no server's password.
    if (platform::getEnv(git::kRouteVariable) == std::string(git::kNotRouted)) return base::ok();
    ctx.out().write(answerCredentialGet(request, input.config->Remotes));
    return base::ok();
  };
  root->addCommand(std::move(get));
  root->addCommand(consumeOnly("store", "store credential"));
  root->addCommand(consumeOnly("erase", "erase credential"));
  return root;
}

}  // namespace qel::cmd
