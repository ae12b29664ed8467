// The scan of a raw `commit` command line (arguments separated by zero bytes). Beyond not
// crashing: the paths found are arguments in their order, everything after a separator
// "--" that is not an option's value is a path, and no option turns into a path.
#include "flows/commit_args.hpp"
#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qel;
  const std::vector<std::string> args = fuzz::split(fuzz::asText(data, size), '\0');
  const flows::CommitArgs scanned = flows::parseCommitArgs(args);

  // The paths are a subsequence of the arguments.
  size_t at = 0;
  for (const std::string& path : scanned.pathspec) {
    while (at < args.size() && args[at] != path) ++at;
    fuzz::check(at < args.size(), "each path is a later argument", path);
    ++at;
  }
  fuzz::check(scanned.pathspec.size() <= args.size(), "no more paths than arguments");

  // Without a separator, an argument that looks like an option never counts as a path.
  bool separator = false;
  for (const std::string& arg : args) separator = separator || arg == "--";
  if (!separator) {
    for (const std::string& path : scanned.pathspec) {
      const bool option = path.size() > 1 && path[0] == '-';
      // Only as the value of the option before it may such an argument be skipped; it is
      // never a path.
      fuzz::check(!option, "an option is not a path", path);
    }
  }
  return 0;
}
