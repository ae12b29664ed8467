// The ignore-rule file, always read from the committed tree of HEAD: an edited or staged
// copy takes effect only once it is committed.
#include "git/runner.hpp"
#include "log/log.hpp"

namespace qel::git {
namespace {

constexpr const char* kIgnoreFile = ".corvan/qelignore";

}  // namespace

std::string Runner::GetIgnoreContent() const {
  OutputResult result = Output("cat-file", {"-p", std::string("HEAD:") + kIgnoreFile});
  if (!result) {
    log::debugf("file '{}' not found, skip with empty rules", kIgnoreFile);
    return {};
  }
  return result.text;
}

}  // namespace qel::git
