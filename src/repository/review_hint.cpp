#include "repository/review_hint.hpp"

#include "log/log.hpp"
#include "platform/platform.hpp"

namespace qel::repository {
namespace {

// One entry a line: the remote's name, a NUL, the branch. Neither a remote's name nor a
// branch's holds a NUL or a line feed.
std::string entryOf(const std::string& remote, const std::string& branch) {
  std::string entry = remote;
  entry += '\0';
  entry += branch;
  return entry;
}

bool holds(std::string_view kept, std::string_view entry) {
  size_t start = 0;
  while (start < kept.size()) {
    size_t end = kept.find('\n', start);
    if (end == std::string_view::npos) end = kept.size();
    if (kept.substr(start, end - start) == entry) return true;
    start = end + 1;
  }
  return false;
}

std::string without(std::string_view kept, std::string_view entry) {
  std::string left;
  size_t start = 0;
  while (start < kept.size()) {
    size_t end = kept.find('\n', start);
    if (end == std::string_view::npos) end = kept.size();
    const std::string_view line = kept.substr(start, end - start);
    if (!line.empty() && line != entry) {
      left += line;
      left += '\n';
    }
    start = end + 1;
  }
  return left;
}

}  // namespace

ReviewHint::ReviewHint(const std::optional<std::string>& gitDir, const std::string& remote,
                       const std::string& branch) {
  if (!gitDir || gitDir->empty() || branch.empty()) return;
  path_ = platform::joinPath(*gitDir, std::string(kReviewHintFile));
  entry_ = entryOf(remote, branch);
  if (auto text = platform::readFile(path_)) kept_ = std::move(*text);
  expected_ = holds(kept_, entry_);
}

void ReviewHint::Remember(bool countedReviewFlow) const {
  if (path_.empty() || countedReviewFlow == expected_) return;
  const std::string kept = countedReviewFlow ? kept_ + entry_ + "\n" : without(kept_, entry_);
  // A hint that cannot be kept costs the next push a round trip or two, nothing more.
  auto written = kept.empty() ? platform::removeFile(path_) : platform::writeFileAtomic(path_, kept, 0644);
  if (!written) log::debugf("cannot keep the review flow's hint in {}: {}", path_, written.error().message());
}

}  // namespace qel::repository
