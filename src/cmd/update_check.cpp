// The release checks around commands: before a command of the tool, a newer release
// named by the version cache draws a warning or, when upgrading is compulsory, refuses
// the command; after a successful push, commit or version the cache is refreshed at most
// once a day.
#include <fmt/format.h>

#include "cache/version.hpp"
#include "cmd/cmd.hpp"
#include "log/log.hpp"
#include "meta/build_info.hpp"
#include "meta/release.hpp"
#include "meta/semver.hpp"
#include "platform/platform.hpp"
#include "runtime/runtime.hpp"

namespace qel::cmd {
namespace {

// The tool's own update command must always run, so that a compulsory upgrade can be
// carried out.
bool isTopLevelUpdate(const cli::CommandNode& command) {
  const cli::CommandNode* parent = command.parent();
  return parent != nullptr && parent->parent() == nullptr && command.name() == "update";
}

}  // namespace

base::Status preRunCheckUpdate(Input& input, cli::Context& ctx) {
  if (input.config && input.config->Update.Disabled) return base::ok();
  if (runtime::current().Command->Kind != runtime::KindQel) return base::ok();
  if (isTopLevelUpdate(ctx.command)) return base::ok();

  cache::Version version = cache::NewVersion();
  std::string latest = version.GetLatest();
  if (meta::Compare(latest, meta::Release) <= 0) return base::ok();
  std::string self = platform::exeName("qel");
  switch (version.GetPolicy()) {
    case cache::PolicySilent:
      return base::ok();
    case cache::PolicyRequire:
      log::errorf("{} has a newer version {} > {}, a forced upgrade is required, use `qel update` to upgrade", self,
                  latest, meta::Release);
      return base::fail("require update");
    default:
      log::warnf("{} has a newer version {} > {}, use `qel update` to upgrade to latest", self, latest,
                 meta::Release);
      return base::ok();
  }
}

void postRunCheckUpdate(Input&, cli::Context&) {
  cache::Version version = cache::NewVersion();
  if (!version.RequireVerify()) return;
  // A failed lookup leaves the cache as it was, so the next command tries again.
  auto remote = meta::GetLatestVersion();
  if (!remote) return;
  version.SetNewVersion(remote->Version, remote->Flag == "required" ? cache::PolicyRequire : cache::PolicyWarn);
  version.Verify();
  (void)version.Save();
  if (meta::Compare(remote->Version, meta::Release) > 0) {
    log::infof("A newer version {} is available to download\n", remote->Version);
  }
}

}  // namespace qel::cmd
