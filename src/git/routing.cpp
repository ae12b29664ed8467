#include "git/routing.hpp"

#include <fmt/format.h>

#include "git/config_listing.hpp"
#include "log/log.hpp"
#include "meta/build_info.hpp"
#include "platform/platform.hpp"

namespace qel::git {
namespace {

bool neverRouted(const std::string& name) { return name == "config" || name == "log" || name == "diff"; }

base::Status runWithQelSSH(command::Command& c) {
  c.WithEnv(fmt::format("GIT_SSH_COMMAND=ssh -o SetEnv=SSH_USER_AGENT={}", UserAgent()));
  return c.Run();
}

base::Status runWithQelHttp(const Runner& runner, command::Command& c, const std::vector<ConfigOrigin>* listing) {
  c.WithFlag("-c", "credential.helper=qel", "-c", fmt::format("http.userAgent={}", UserAgent()));
  std::vector<ConfigOrigin> own;
  if (listing == nullptr) {
    auto listed = runner.ListConfigOriginsZ();
    if (!listed) log::fatal(listed.error().message());
    own = std::move(*listed);
    listing = &own;
  }
  const ConfigOrigin* helper = firstCredentialHelper(*listing);
  if (helper == nullptr) return c.Run();

  TRY_ASSIGN(TemporaryConfig copy, NewTemporaryConfig(helper->Source, runner));
  if (auto removed = copy.RemoveKey("credential.helper"); !removed) {
    return base::fail(removed.error().wrap("failed to remove credential helper"));
  }
  if (helper->Scope == "global") {
    c.WithEnv(fmt::format("GIT_CONFIG_GLOBAL={}", copy.Path));
  } else if (helper->Scope == "system") {
    c.WithEnv(fmt::format("GIT_CONFIG_SYSTEM={}", copy.Path));
  }
  return c.Run();
}

}  // namespace

std::string UserAgent() { return fmt::format("qel/{}", meta::Release); }

TemporaryConfig::TemporaryConfig(TemporaryConfig&& other) noexcept
    : runner_(other.runner_), Path(std::move(other.Path)) {
  other.Path.clear();
}

base::Status TemporaryConfig::RemoveKey(const std::string& key) const {
  return runner_->Run("config", {"-f", Path, "--unset", key});
}

void TemporaryConfig::Clean() {
  if (Path.empty()) return;
  (void)platform::removeFile(Path);
  Path.clear();
}

base::Result<TemporaryConfig> NewTemporaryConfig(const std::string& source, const Runner& runner) {
  TRY_ASSIGN(std::string content, platform::readFile(source));
  TRY_ASSIGN(platform::TempFile file, platform::TempFile::create(platform::tempDir(), "gitconfig-*", 0600));
  // From here the copy is removed on every way out until it is handed over.
  TRY(file.write(content));
  TRY(file.close());
  return TemporaryConfig(runner, file.release());
}

base::Result<std::vector<ConfigOrigin>> Runner::ListConfigOriginsZ() const {
  auto result = Output("config", {"--list", "--show-origin", "--show-scope", "-z"});
  if (!result) return base::fail(result.error());
  return parseConfigListingZ(result.text);
}

base::Status Runner::RunWithQel(const std::string& name, const Protocol& protocol,
                                const std::vector<std::string>& args, const Options& options,
                                const std::vector<ConfigOrigin>* listing) const {
  command::Command c = cmd_.Clone();
  c.WithSubName(name).WithArg(args).WithOpt(options);
  if (neverRouted(name)) return c.Run();
  if (protocol == ProtocolSSH) return runWithQelSSH(c);
  if (protocol == ProtocolHTTP || protocol == ProtocolHTTPS) return runWithQelHttp(*this, c, listing);
  return base::fail(fmt::format("unsupported protocol: {}", protocol));
}

}  // namespace qel::git
