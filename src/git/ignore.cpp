// The ignore-rule file, always read from the committed tree of HEAD: an edited or staged
// copy takes effect only once it is committed.
#include <atomic>

#include "git/runner.hpp"
#include "log/log.hpp"

namespace qel::git {
namespace {

constexpr const char* kIgnoreFile = ".corvan/qelignore";
// Far beyond any hand-written rule list; a larger file is read no further than this.
constexpr size_t kMaxIgnoreFileSize = size_t{1} << 20;

std::atomic<bool> gWarnedTooLarge{false};

}  // namespace

std::string Runner::GetIgnoreContent() const {
  // Read from git's output as it comes, never more than the limit: a committed file of
  // hundreds of megabytes must not be held in memory to find out that it is too large.
  auto content = std::make_shared<platform::BoundedBufferStream>(kMaxIgnoreFileSize);
  process::Command c = queryCommand();
  c.WithSubName("cat-file").WithArg("-p", std::string("HEAD:") + kIgnoreFile);
  c.WithOpt(std::make_shared<process::OptionStdout>(content), std::make_shared<process::OptionStderr>(nullptr));
  const base::Status read = c.Run();
  if (content->overflowed()) {
    // No rule of it applies: whatever the unread part says, counting every changed line is
    // never laxer than the whole file would be.
    if (!gWarnedTooLarge.exchange(true)) {
      log::warnf("{} in HEAD is larger than {} bytes: none of its rules apply, and every changed line counts",
                 kIgnoreFile, kMaxIgnoreFileSize);
    }
    return {};
  }
  if (!read) {
    log::debugf("file '{}' not found, skip with empty rules", kIgnoreFile);
    return {};
  }
  // As every captured query: without the final line break.
  std::string text = content->data();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace qel::git
