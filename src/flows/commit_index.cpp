#include "flows/commit_index.hpp"

#include <charconv>

#include <fmt/format.h>

#include "log/log.hpp"

namespace qel::flows {
namespace {

constexpr std::string_view kCopyPrefix = "qel-index-";

// The id of the process a copy's name says owns it ("qel-index-<pid>-<random>"), or none
// for another name (a copy of a version that did not name its owner is left alone: it
// cannot be told from one in use).
std::optional<int64_t> ownerOf(std::string_view name) {
  if (!name.starts_with(kCopyPrefix)) return std::nullopt;
  name.remove_prefix(kCopyPrefix.size());
  int64_t pid = 0;
  auto [end, failed] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (failed != std::errc() || end == name.data() || end == name.data() + name.size() || *end != '-') {
    return std::nullopt;
  }
  return pid;
}

// A copy is abandoned when no process of its owner's id is running: its owner was killed
// before it could remove it (SIGKILL during a hook). One that names this very process is
// from an earlier process that had the same id, since this one has made none yet. A live
// owner's copy is always kept, whoever that process is now.
void removeAbandonedCopies(const std::string& folder) {
  auto names = platform::listDir(folder);
  if (!names) return;
  const int64_t self = platform::processId();
  for (const auto& name : *names) {
    const std::optional<int64_t> owner = ownerOf(name);
    if (!owner || (*owner != self && platform::processExists(*owner))) continue;
    const std::string path = platform::joinPath(folder, name);
    if (auto removed = platform::removeFile(path); !removed) {
      log::debugf("abandoned index copy not removed: {}", removed.error().message());
    } else {
      log::debugf("removed the abandoned index copy {}", path);
    }
  }
}

}  // namespace

base::Result<CommitAllIndex> CommitAllIndex::prepare(const git::Runner& runner) {
  CommitAllIndex prepared;
  // git names the index it uses (a linked worktree's own, or GIT_INDEX_FILE's).
  git::OutputResult index = runner.Output("rev-parse", {"--path-format=absolute", "--git-path", "index"});
  if (!index) return base::fail(index.error());
  const std::string folder = platform::dirName(index.text);
  removeAbandonedCopies(folder);
  if (!platform::isRegularFile(index.text)) return prepared;
  TRY_ASSIGN(std::string content, platform::readFile(index.text));
  // Named after this process, so that a later run can tell the copy abandoned if this one
  // is killed before it removes it.
  TRY_ASSIGN(platform::TempFile copy,
             platform::TempFile::create(folder, fmt::format("{}{}-*", kCopyPrefix, platform::processId())));
  TRY(copy.write(content));
  TRY(copy.close());
  const std::string entry = "GIT_INDEX_FILE=" + copy.path();
  prepared.file_.emplace(std::move(copy));
  git::OutputResult added = runner.WithEnvironment({entry}).Output("add", {"--update"});
  if (!added) return base::fail(added.error());
  return prepared;
}

std::vector<std::string> CommitAllIndex::environment() const {
  if (!file_) return {};
  return {"GIT_INDEX_FILE=" + file_->path()};
}

}  // namespace qel::flows
