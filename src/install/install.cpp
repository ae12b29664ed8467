// Installation: set up the configuration from the settings block, then install the tool
// under its working names in the user's bin folder.
#include "install/install.hpp"

#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "install/installer_block.hpp"
#include "helper/path.hpp"
#include "log/log.hpp"
#include "meta/release.hpp"
#include "runtime/runtime.hpp"

namespace qel::install {
namespace {

// True when some entry equal to the git folder comes after an entry equal to the home
// bin folder, so that the tool's git is already found first.
bool homeBinAheadOfGit(const std::string& gitDir, const std::string& homeBin) {
  bool seenHomeBin = false;
  for (const auto& entry : helper::BinPathList()) {
    if (entry == gitDir) {
      if (seenHomeBin) return true;
    } else if (entry == homeBin) {
      seenHomeBin = true;
    }
  }
  return false;
}

bool present(const std::string& path) { return platform::exists(path) || platform::isSymlink(path); }

// An entry of the user's own under one of the tool's names is kept, but it takes the tool's
// place: a foreign git runs every command unguarded, a foreign helper answers git's
// credential requests. One warning says which file it is and what it points to.
void warnIfNotLinkedTo(const std::string& entry, const std::string& dst, std::string_view consequence) {
  if (platform::sameFile(entry, dst)) return;
  std::string what = fmt::format("is {}, not a link to {}", platform::isDirectory(entry) ? "a folder" : "a file of its own", dst);
  if (platform::isSymlink(entry)) {
    std::string target = platform::readSymlink(entry).value_or("?");
    what = fmt::format("points to {}{}, not to {}", target, platform::exists(entry) ? "" : " (missing)", dst);
  }
  log::warnf("{} {}: {}; remove it and run the installer again to link it", entry, what, consequence);
}

}  // namespace

base::Result<config::Config> doSetupConfig(platform::OutputStream& out) {
  config::Config cfg;
  if (auto parsed = config::Parse()) {
    cfg = std::move(*parsed);
  } else if (parsed.error().is(config::ErrConfigFileNotFound)) {
    cfg.SetGitPath(helper::FindGitPath());
  } else {
    return base::fail(parsed.error());
  }
  log::info("setup qel config");

  auto extra = loadServerInfo();
  if (!extra) {
    // An installer that cannot read its own file ends the installation.
    if (extra.error().isOutcome()) return base::fail(extra.error());
    if (!extra.error().is(ErrAppendConfigNotFound)) {
      out.write(fmt::format("failed to load server info: {}\n", extra.error().message()));
    }
  } else {
    TRY_ASSIGN(config::RemoteConfig remote, convertRemote(*extra, out));
    cfg.UpdateRemote(remote, out);
    if (extra->Source == "plenar") cfg.Update.Disabled = true;
  }
  TRY(cfg.Save());
  return cfg;
}

base::Status doInstallCmd(config::Config& cfg) {
  std::string gitPath = cfg.Git.Path.empty() ? helper::FindGitPath() : cfg.Git.Path;
  std::string gitDir = platform::dirName(gitPath);
  log::infof("find git bin dir: {}", gitDir);
  if (gitDir == ".") return base::fail(base::Error("git binary not found in path").asOutcome());

  std::string homeBin = helper::HomeBinPath();
  bool ordered = homeBinAheadOfGit(gitDir, homeBin);
  if (!platform::exists(homeBin)) TRY(platform::makeDirs(homeBin, 0755));
  if (!ordered) {
    log::info("setup home bin dir to env PATH");
    if (auto inserted = helper::InsertHomeBinPath(); !inserted) {
      log::error(inserted.error().message());
      return inserted;
    }
  }

  const std::string self = runtime::current().Command->Path;
  std::string dst = platform::joinPath(homeBin, platform::exeName("qel"));
  // The same file under another spelling (a linked home folder) counts as the same: the
  // copy would first move the running file aside and then have nothing to copy from.
  if (dst == self || platform::sameFile(dst, self)) {
    return base::fail(base::Error("err: dst bin file is the same as src bin file").asOutcome());
  }
  if (present(dst)) {
    // An older install's copy may still carry a settings block with the password.
    TRY(platform::renameFile(dst, dst + ".bak"));
    if (!platform::isSymlink(dst + ".bak")) TRY(removeSettingsBlock(dst + ".bak"));
  }
  TRY(copyFile(self, dst));
  TRY(platform::setMode(dst, 0755));

  const std::pair<const char*, std::string_view> names[] = {
      {"git", "git commands run from there are not guarded by qel"},
      {"git-credential-qel", "git does not take its credentials from qel"}};
  for (const auto& [name, consequence] : names) {
    std::string link = platform::joinPath(homeBin, platform::exeName(name));
    if (present(link)) {
      warnIfNotLinkedTo(link, dst, consequence);
      continue;
    }
    if (auto made = platform::createSymlink(dst, link); !made) {
      return base::fail(base::Error(fmt::format("Error creating symlink: {}\n", made.error().message())).asOutcome());
    }
  }
  return cfg.Save();
}

base::Status copyFile(const std::string& src, const std::string& dst) {
  TRY_ASSIGN(std::string bytes, platform::readFile(src));
  // The copy ends where the settings block begins: the settings are saved, protected, in
  // the configuration by now, and the block holds the password readable to anyone.
  bytes = withoutSettingsBlock(std::move(bytes));
  // Written beside dst and renamed over it, so that dst is never a half-written program.
  return platform::writeFileAtomic(dst, bytes, 0644);
}

}  // namespace qel::install
