// Installation: set up the configuration from the settings block, then install the tool
// under its working names in the user's bin folder.
#include "install/install.hpp"

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "install/installer_block.hpp"
#include "locate/path.hpp"
#include "log/log.hpp"
#include "meta/release.hpp"
#include "runtime/runtime.hpp"

namespace qel::install {
namespace {

// True when some entry equal to the git folder comes after an entry equal to the home
// bin folder, so that the tool's git is already found first.
bool homeBinAheadOfGit(const std::string& gitDir, const std::string& homeBin) {
  bool seenHomeBin = false;
  for (const auto& entry : locate::BinPathList()) {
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
  // A link made by an earlier installation names the copy even while the copy is being
  // replaced.
  if (platform::sameFile(entry, dst) || (platform::isSymlink(entry) && platform::readSymlink(entry).value_or("") == dst)) {
    return;
  }
  std::string what = fmt::format("is {}, not a link to {}", platform::isDirectory(entry) ? "a folder" : "a file of its own", dst);
  if (platform::isSymlink(entry)) {
    std::string target = platform::readSymlink(entry).value_or("?");
    what = fmt::format("points to {}{}, not to {}", target, platform::exists(entry) ? "" : " (missing)", dst);
  }
  log::warnf("{} {}: {}; remove it and run the installer again to link it", entry, what, consequence);
}

// The installation's refusal, on one line: what failed and what the user can do. Nothing
// stays changed after it.
base::Error refusal(std::string text) { return base::Error(text + " (nothing was changed)").asOutcome(); }

// The steps taken so far, undone in reverse unless the installation is kept: a refusal or a
// failure halfway (a full disk, a link the system will not make) leaves the user's files
// as they were.
class Rollback {
 public:
  Rollback() = default;
  Rollback(const Rollback&) = delete;
  Rollback& operator=(const Rollback&) = delete;
  ~Rollback() {
    if (kept_) return;
    for (auto undo = steps_.rbegin(); undo != steps_.rend(); ++undo) (*undo)();
  }
  void add(std::function<void()> undo) { steps_.push_back(std::move(undo)); }
  void keep() { kept_ = true; }

 private:
  std::vector<std::function<void()>> steps_;
  bool kept_ = false;
};

base::Status makeHomeBin(const std::string& homeBin, Rollback& rollback) {
  if (platform::exists(homeBin)) return base::ok();
  if (auto made = platform::makeDirs(homeBin, 0755); !made) return base::fail(refusal(made.error().message()));
  rollback.add([homeBin] { (void)platform::removeAll(homeBin); });
  return base::ok();
}

// git and the credential helper are links to the copy; made before the copy is in place
// (a link may point at a file still to come), so that a system that refuses links stops
// the installation before anything else is written.
base::Status linkNames(const std::string& homeBin, const std::string& dst, Rollback& rollback) {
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
      return base::fail(refusal(fmt::format("Error creating symlink: {}", made.error().message())));
    }
    rollback.add([link] { (void)platform::removeFile(link); });
  }
  return base::ok();
}

base::Status placeCopy(const std::string& self, const std::string& dst, Rollback& rollback) {
  if (present(dst)) {
    const std::string backup = dst + ".bak";
    if (auto moved = platform::renameFile(dst, backup); !moved) return base::fail(refusal(moved.error().message()));
    rollback.add([dst, backup] { (void)platform::renameFile(backup, dst); });
    // An older install's copy may still carry a settings block with the password.
    if (!platform::isSymlink(backup)) {
      if (auto cleaned = removeSettingsBlock(backup); !cleaned) return base::fail(refusal(cleaned.error().message()));
    }
  }
  auto copied = copyFile(self, dst);
  if (copied) rollback.add([dst] { (void)platform::removeFile(dst); });
  if (copied) copied = platform::setMode(dst, 0755);
  if (!copied) return base::fail(refusal(copied.error().message()));
  return base::ok();
}

// The configuration as it was, put back if a later step fails.
base::Status saveConfiguration(config::Config& cfg, Rollback& rollback) {
  auto file = config::FilePath();
  if (!file) return base::fail(refusal(file.error().message()));
  auto before = platform::readFile(*file);
  const int mode = platform::fileMode(*file).value_or(0600);
  if (auto saved = cfg.Save(); !saved) return base::fail(refusal(saved.error().message()));
  rollback.add([path = *file, before, mode] {
    if (before) {
      (void)platform::writeFileAtomic(path, *before, mode);
    } else {
      (void)platform::removeFile(path);
    }
  });
  return base::ok();
}

}  // namespace

base::Result<config::Config> doSetupConfig(platform::OutputStream& out) {
  config::Config cfg;
  if (auto parsed = config::Parse()) {
    cfg = std::move(*parsed);
  } else if (parsed.error().is(config::ErrConfigFileNotFound)) {
    cfg.SetGitPath(locate::FindGitPath());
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
  // Saved with the installation, once the tool is in place: a configuration without the
  // tool it configures is half an installation.
  return cfg;
}

base::Status doInstallCmd(config::Config& cfg) {
  // Everything that can refuse is asked before anything changes.
  std::string gitPath = cfg.Git.Path.empty() ? locate::FindGitPath() : cfg.Git.Path;
  std::string gitDir = platform::dirName(gitPath);
  log::infof("find git bin dir: {}", gitDir);
  if (gitDir == ".") return base::fail(base::Error("git binary not found in path").asOutcome());

  std::string homeBin = locate::HomeBinPath();
  const bool ordered = homeBinAheadOfGit(gitDir, homeBin);
  const std::string self = runtime::current().Command->Path;
  std::string dst = platform::joinPath(homeBin, platform::exeName("qel"));
  // The same file under another spelling (a linked home folder) counts as the same: the
  // copy would first move the running file aside and then have nothing to copy from.
  if (dst == self || platform::sameFile(dst, self)) {
    return base::fail(base::Error("err: dst bin file is the same as src bin file").asOutcome());
  }
  if (!ordered) {
    if (auto able = platform::canInsertHomeBinPath(); !able) {
      return base::fail(refusal(fmt::format("{}: the installer needs it to put {} ahead of {} on the search path; put it "
                                            "there yourself, or make it available, and run the installer again",
                                            able.error().message(), homeBin, gitDir)));
    }
  }

  Rollback rollback;
  TRY(makeHomeBin(homeBin, rollback));
  TRY(linkNames(homeBin, dst, rollback));
  TRY(placeCopy(self, dst, rollback));
  TRY(saveConfiguration(cfg, rollback));
  if (!ordered) {
    log::info("setup home bin dir to env PATH");
    auto change = locate::InsertHomeBinPath();
    if (!change) {
      return base::fail(refusal(fmt::format("{}; mend that, or put {} ahead of {} on the search path yourself, and run "
                                            "the installer again",
                                            change.error().message(), homeBin, gitDir)));
    }
    log::infof("added {} to the search path in {}; it takes effect {}", homeBin, change->where, change->takesEffect);
  }
  rollback.keep();
  return base::ok();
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
