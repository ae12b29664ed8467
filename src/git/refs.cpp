// Push-side ref queries: what kind of ref a name typed on the command line is, and whether
// a remote already has a branch.
#include <fmt/format.h>

#include "git/routing.hpp"
#include "git/runner.hpp"

namespace qel::git {
namespace {

constexpr std::string_view kRefsPrefix = "refs/";

// Takes the ref without its "refs/": "heads/main" has its slash at 5, so the kind is "heads" and
// the ref is a branch. A text with no slash, such as "heads", names no ref below a folder and is
// unknown.
RefType kindOfFullRef(std::string_view rest) {
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return RefTypeUnknown;
  const std::string_view kind = rest.substr(0, slash);
  if (kind == "tags") return RefTypeTag;
  if (kind == "heads") return RefTypeBranch;
  if (kind == "for") return RefTypeReview;
  return RefTypeUnknown;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

RefType Runner::GetRefType(const std::string& ref) const {
  // A full ref is judged by its spelling alone, with no git run, so it need not exist here.
  if (ref.rfind(kRefsPrefix, 0) == 0) return kindOfFullRef(std::string_view(ref).substr(kRefsPrefix.size()));
  // Short names are looked up locally, branches first: a name that is both a branch and a tag
  // counts as a branch.
  if (Check("rev-parse", {"--verify", "--quiet", fmt::format("refs/heads/{}", ref)})) return RefTypeBranch;
  if (Check("rev-parse", {"--verify", "--quiet", fmt::format("refs/tags/{}", ref)})) return RefTypeTag;
  return RefTypeUnknown;
}

base::Result<bool> Runner::HasRemoteBranch(const std::string& remote, const std::string& branch) const {
  const Options options = RoutedRunOptions();
  OutputResult result = Output("ls-remote", {"--heads", remote}, options);
  if (!result) return base::fail(result.error().wrap(result.text));
  const std::string wanted = fmt::format("refs/heads/{}", branch);
  size_t start = 0;
  while (start <= result.text.size()) {
    size_t feed = result.text.find('\n', start);
    if (feed == std::string::npos) feed = result.text.size();
    // Each line is an object id, a tab and a full ref, so the end is compared. Since wanted
    // includes "refs/heads/", asking for "fix" does not match "refs/heads/hot/fix".
    if (endsWith(std::string_view(result.text).substr(start, feed - start), wanted)) return true;
    start = feed + 1;
  }
  return false;
}

}  // namespace qel::git
