// "update": replaces the running executable by the newest release's installer, which is
// the same program; the other names linked to the file follow it.
#include <ctime>
#include <optional>

#include <fmt/format.h>

#include "cmd/cmd.hpp"
#include "cmd/update.hpp"
#include "httplib/client.hpp"
#include "log/log.hpp"
#include "meta/build_info.hpp"
#include "meta/checksum.hpp"
#include "meta/release.hpp"
#include "meta/semver.hpp"
#include "platform/platform.hpp"
#include "runtime/runtime.hpp"

namespace qel::cmd {
namespace {

// A release's installer is a few megabytes; the limit only keeps a broken server from
// filling the memory.
constexpr size_t kMaxDownloadBytes = size_t{1} << 30;

// Moves the backup back into place unless disarmed: whatever is at the path is removed
// first.
class RestoreGuard {
 public:
  RestoreGuard(std::string path, std::string backup) : path_(std::move(path)), backup_(std::move(backup)) {}
  ~RestoreGuard() {
    if (!armed_) return;
    (void)platform::removeFile(path_);
    if (auto moved = platform::renameFile(backup_, path_); !moved) {
      log::errorf("cannot restore {} from {}: {}", path_, backup_, moved.error().message());
    }
  }
  RestoreGuard(const RestoreGuard&) = delete;
  RestoreGuard& operator=(const RestoreGuard&) = delete;
  void disarm() { armed_ = false; }

 private:
  std::string path_;
  std::string backup_;
  bool armed_ = true;
};

base::Result<std::string> fetch(httplib::HTTPClient& client, const std::string& url) {
  TRY_ASSIGN(httplib::Response response, client.Get(url));
  if (response.StatusCode != 200) {
    return base::fail(fmt::format("download {} failed with status {}", url, response.StatusCode));
  }
  return std::move(response.Body);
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
  TRY_ASSIGN(meta::RemoteVersion latest, meta::GetLatestVersion());
  if (meta::Compare(latest.Version, meta::Release) <= 0) return base::ok();
  log::infof("upgrade qel from {} to {}\n", meta::Release, latest.Version);
  log::debug("qel binary path", {{"path", path}});

  // The download is written beside the executable, so that moving it into place is a
  // rename within one folder and cannot fail for lying on another volume.
  TRY_ASSIGN(platform::TempFile temp, platform::TempFile::create(platform::dirName(path), "download-*", 0755));
  TRY_ASSIGN(std::string url, meta::DownloadURL(latest.Version));
  log::debugf("download url: {}", url);

  httplib::ClientOptions options;
  options.MaxBodyBytes = kMaxDownloadBytes;
  options.EnvironmentProxy = true;
  httplib::HTTPClient client(options);
  TRY_ASSIGN(std::string body, fetch(client, url));
  // The release server publishes each download's SHA-256 beside it; nothing that does not
  // match it ever takes the executable's place.
  std::string digestUrl = url + ".sha256";
  auto digest = fetch(client, digestUrl);
  if (!digest) return base::fail(digest.error().wrap("no checksum for the download"));
  TRY(verifyDownload(body, *digest, url));

  log::debug("copy response body", {{"tmpfile", temp.path()}});
  TRY(temp.write(body));
  TRY(temp.sync());
  TRY(temp.close());

  log::debug("rename qel binary");
  std::string backup = fmt::format("{}.backup-{}", path, static_cast<long long>(std::time(nullptr)));
  if (auto moved = platform::renameFile(path, backup); !moved) {
    log::error(moved.error().message());
    return moved;
  }
  RestoreGuard restore(path, backup);

  log::debug("rename tmpfile to qel binary");
  TRY(platform::renameFile(temp.path(), path));
  temp.release();
  log::debug("chmod qel binary");
  TRY(platform::setMode(path, 0755));
  restore.disarm();
  log::infof("qel updated to {}", latest.Version);
  return base::ok();
}

std::unique_ptr<cli::Command> newUpdateCmd(Input&) {
  auto cmd = std::make_unique<cli::Command>("update", "update qel");
  cmd->Long =
      "update qel\n\nAsks the release server for the newest release; when it is newer than this one, downloads it,\n"
      "checks it against the SHA-256 digest published beside it and puts it in place of this executable\n"
      "(the git and git-credential-qel links follow). Any arguments are ignored: see it with qel help update.";
  cmd->Unparsed = true;
  cmd->Run = [](cli::Context&) -> base::Status {
    exitWrap(doUpdateQel());
    return base::ok();
  };
  return cmd;
}

}  // namespace qel::cmd
