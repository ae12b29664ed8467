// Self-update: replaces the running executable by the newest release's installer, which is
// the same program; the other names linked to the file follow it, and the release replaced
// stays beside it as the one backup.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "install/installer_block.hpp"
#include "install/update.hpp"
#include "httplib/client.hpp"
#include "log/log.hpp"
#include "meta/build_info.hpp"
#include "meta/checksum.hpp"
#include "meta/release.hpp"
#include "meta/semver.hpp"
#include "platform/platform.hpp"
#include "platform/running_program.hpp"
#include "runtime/runtime.hpp"

namespace qel::install {
namespace {

// A release's installer is a few megabytes; the limit only keeps a broken server from
// filling the memory.
constexpr size_t kMaxDownloadBytes = size_t{1} << 30;

// The update's own temporaries beside the executable share one prefix: the download, the
// backup before it takes its name and, on Windows, the running program moved aside. What an
// update ended by force (SIGKILL, a power cut) left under it, the next update removes.
std::string leftoverPrefix(const std::string& path) { return "." + platform::baseName(path) + ".update-"; }

void removeLeftovers(const std::string& path) {
  const std::string dir = platform::dirName(path);
  const std::string prefix = leftoverPrefix(path);
  for (const auto& name : platform::listDir(dir).value_or(std::vector<std::string>{})) {
    if (name.starts_with(prefix)) (void)platform::removeFile(platform::joinPath(dir, name));
  }
}

// Lets a test stop the update at a named step and signal it there: with QEL_UPDATE_HOLD set
// to "step:path", the update reads the file at path (a FIFO the test holds open) to its end
// when it reaches that step.
void holdAt(std::string_view step) {
  auto hold = platform::getEnv("QEL_UPDATE_HOLD");
  if (!hold || !hold->starts_with(std::string(step) + ":")) return;
  (void)platform::readFile(hold->substr(step.size() + 1));
}

std::string sizeText(double bytes) {
  if (bytes < 1024) return fmt::format("{:.0f} B", bytes);
  if (bytes < 1024 * 1024) return fmt::format("{:.1f} KiB", bytes / 1024);
  return fmt::format("{:.1f} MiB", bytes / (1024 * 1024));
}

// Shows how the download goes on standard error: on a terminal a bar redrawn in place
// (bytes of total, rate), otherwise one line once it is complete, so that logs and
// pipes get no carriage returns.
class DownloadProgress {
 public:
  explicit DownloadProgress(std::string title)
      : title_(std::move(title)),
        err_(platform::standardError()),
        terminal_(platform::isTerminal(err_->nativeHandle())),
        start_(std::chrono::steady_clock::now()) {}

  void update(uint64_t received, uint64_t total) {
    received_ = received;
    total_ = total;
    if (!terminal_) return;
    auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100) && (total == 0 || received < total)) return;
    lastDraw_ = now;
    drawn_ = true;
    draw("");
  }

  // Ends the bar, or writes the single line.
  void finish() {
    if (terminal_) {
      draw("\n");
      return;
    }
    err_->write(fmt::format("{}: {} in {:.1f} s ({}/s)\n", title_, sizeText(static_cast<double>(received_)),
                            seconds(), sizeText(rate())));
  }

 private:
  double seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  double rate() const { return seconds() > 0 ? static_cast<double>(received_) / seconds() : 0; }

  // Redraws the line in place; blanks cover what a longer earlier line left (no escape
  // codes, which not every Windows console reads).
  void draw(std::string_view end) {
    std::string line = bar();
    size_t length = line.size();
    if (length < drawnLength_) line.append(drawnLength_ - length, ' ');
    drawnLength_ = length;
    err_->write("\r" + line + std::string(end));
  }

  std::string bar() const {
    constexpr int kWidth = 30;
    std::string text = title_ + " ";
    if (total_ > 0) {
      int filled = static_cast<int>(kWidth * static_cast<double>(received_) / static_cast<double>(total_));
      filled = std::min(filled, kWidth);
      text += "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(kWidth - filled), '.') +
              "] " + sizeText(static_cast<double>(received_)) + " of " + sizeText(static_cast<double>(total_));
    } else {
      text += sizeText(static_cast<double>(received_));
    }
    return text + "  " + sizeText(rate()) + "/s";
  }

  std::string title_;
  std::shared_ptr<platform::OutputStream> err_;
  bool terminal_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
  bool drawn_ = false;
  size_t drawnLength_ = 0;
  uint64_t received_ = 0;
  uint64_t total_ = 0;
};

base::Result<std::string> fetch(httplib::HTTPClient& client, const std::string& url) {
  TRY_ASSIGN(httplib::Response response, client.Get(url));
  if (response.StatusCode != 200) {
    return base::fail(fmt::format("download {} failed with status {}", url, response.StatusCode));
  }
  return std::move(response.Body);
}

// The running copy may be an older install that still carries a settings block; its
// backup must not keep the password. The backup is rewritten under its name, never in
// place, so the running program is not touched.
void stripBackup(const std::string& backup) {
  if (auto stripped = removeSettingsBlock(backup); !stripped) {
    log::warnf("the backup {} may still hold server settings: {}", backup, stripped.error().message());
  }
}

// Where a running program's file can only be renamed (Windows), the running copy itself
// becomes the backup: a second name for it, the backup made beforehand, could not be
// removed while it runs and would stay behind.
base::Status renameIntoBackup(const std::string& path, platform::TempFile& download, const std::string& backup) {
  log::debug("chmod qel binary");
  TRY(platform::setMode(download.path(), 0755));
  log::debug("rename qel binary");
  if (auto swapped = platform::renameAsideAndReplace(download.path(), path, backup); !swapped) {
    log::error(swapped.error().message());
    return swapped;
  }
  download.release();
  stripBackup(backup);
  return base::ok();
}

// Puts the verified download in the executable's place. The running copy is never moved:
// its backup is a second name for the same file (or a copy), and the download replaces it
// with one rename, so that at every moment the path names a complete program, the old one
// or the new, whatever signal ends the update.
base::Status putInPlace(const std::string& path, platform::TempFile& download, const std::string& backup) {
  const std::string dir = platform::dirName(path);
  const auto now = static_cast<long long>(std::time(nullptr));
  if (!platform::runningProgramReplaceable()) return renameIntoBackup(path, download, backup);
  const std::string aside = platform::joinPath(dir, fmt::format("{}aside-{}", leftoverPrefix(path), now));
  log::debug("rename qel binary");
  auto kept = platform::TempFile::linkOrCopy(path, dir, leftoverPrefix(path) + "*");
  if (!kept) {
    log::error(kept.error().message());
    return base::fail(kept.error());
  }
  holdAt("backup");
  log::debug("chmod qel binary");
  TRY(platform::setMode(download.path(), 0755));
  holdAt("replace");
  log::debug("rename tmpfile to qel binary");
  TRY(platform::replaceFile(download.path(), path, aside));
  download.release();

  if (auto named = platform::renameFile(kept->path(), backup); !named) {
    log::warnf("no backup of the previous qel kept: {}", named.error().message());
    return base::ok();
  }
  kept->release();
  stripBackup(backup);
  return base::ok();
}

// One backup is kept, the release this update replaced: each is as large as the program,
// and a backup older than that is no release anybody goes back to.
void removeOlderBackups(const std::string& path, const std::string& kept) {
  if (!platform::exists(kept)) return;
  const std::string dir = platform::dirName(path);
  const std::string prefix = platform::baseName(path) + ".backup-";
  for (const auto& name : platform::listDir(dir).value_or(std::vector<std::string>{})) {
    if (!name.starts_with(prefix) || name == platform::baseName(kept)) continue;
    std::string_view stamp = std::string_view(name).substr(prefix.size());
    if (stamp.empty() || stamp.find_first_not_of("0123456789") != std::string_view::npos) continue;
    if (auto removed = platform::removeFile(platform::joinPath(dir, name)); !removed) {
      log::warnf("the old backup {} could not be removed: {}", platform::joinPath(dir, name), removed.error().message());
    }
  }
}

}  // namespace

base::Status verifyDownload(std::string_view body, std::string_view digestFile, const std::string& url) {
  auto expected = meta::parseSHA256File(digestFile);
  if (!expected) return base::fail(expected.error().wrap(fmt::format("checksum of {}", url)));
  std::string actual = meta::SHA256Hex(body);
  if (actual != *expected) {
    return base::fail(fmt::format("checksum of {} does not match: expected {}, got {}", url, *expected, actual));
  }
  return base::ok();
}

base::Status doUpdateQel() {
  const std::string path = runtime::current().Command->Path;
  removeLeftovers(path);
  TRY_ASSIGN(meta::RemoteVersion latest, meta::GetLatestVersion());
  if (meta::Compare(latest.Version, meta::Release) <= 0) {
    log::infof("qel is up to date ({})", meta::Release);
    return base::ok();
  }
  log::infof("upgrade qel from {} to {}\n", meta::Release, latest.Version);
  log::debug("qel binary path", {{"path", path}});

  // The download is written beside the executable, so that moving it into place is a
  // rename within one folder and cannot fail for lying on another volume.
  TRY_ASSIGN(platform::TempFile temp,
             platform::TempFile::create(platform::dirName(path), leftoverPrefix(path) + "*", 0755));
  TRY_ASSIGN(std::string url, meta::DownloadURL(latest.Version));
  log::debugf("download url: {}", url);

  httplib::ClientOptions options = httplib::DownloadOptions();
  options.MaxBodyBytes = kMaxDownloadBytes;
  options.EnvironmentProxy = true;
  DownloadProgress progress(fmt::format("download qel {}", latest.Version));
  options.OnProgress = [&progress](uint64_t received, uint64_t total) {
    if (received > 0) holdAt("download");
    progress.update(received, total);
  };
  httplib::HTTPClient client(options);
  TRY_ASSIGN(std::string body, fetch(client, url));
  progress.finish();
  options.OnProgress = nullptr;  // the digest is a line, not worth a bar
  httplib::HTTPClient digestClient(options);
  // The release server publishes each download's SHA-256 beside it; nothing that does not
  // match it ever takes the executable's place.
  std::string digestUrl = url + ".sha256";
  auto digest = fetch(digestClient, digestUrl);
  if (!digest) return base::fail(digest.error().wrap("no checksum for the download"));
  TRY(verifyDownload(body, *digest, url));
  platform::standardError()->write(fmt::format("SHA-256 verified: {}\n", meta::SHA256Hex(body)));

  log::debug("copy response body", {{"tmpfile", temp.path()}});
  TRY(temp.write(body));
  TRY(temp.sync());
  TRY(temp.close());
  const std::string backup = fmt::format("{}.backup-{}", path, static_cast<long long>(std::time(nullptr)));
  TRY(putInPlace(path, temp, backup));
  removeOlderBackups(path, backup);
  log::infof("qel updated to {}", latest.Version);
  return base::ok();
}

}  // namespace qel::install
