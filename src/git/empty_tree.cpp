/*
 * Asks git for the repository's object format and picks the matching fixed empty-tree id; any
 * answer but "sha256" gets the SHA-1 one.
 */
#include "git/empty_tree.hpp"

namespace qel::git {

base::Result<std::string> EmptyTree(const Runner& runner) {
  OutputResult format = runner.Output("rev-parse", {"--show-object-format"});
  if (!format) return base::fail(format.error());
  if (format.text == "sha256") return std::string("6ef19b41225c5369f1c104d45d8d85efa9b057b53b14b4b9b939dd74decc5321");
  return std::string("4b825dc642cb6eb9a060e54bf8d69288fbee4904");
}

}  // namespace qel::git
