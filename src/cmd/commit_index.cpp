/*
 * Copies git's index to a temporary file and stages the tracked changes there, so the index in use
 * keeps its content; environment() then points other git runs at the copy.
 */
#include "cmd/commit_index.hpp"

namespace qel::cmd {

base::Result<CommitAllIndex> CommitAllIndex::prepare(const git::Runner& runner) {
  CommitAllIndex prepared;
  // git names the index it uses (a linked worktree's own, or GIT_INDEX_FILE's).
  git::OutputResult index = runner.Output("rev-parse", {"--path-format=absolute", "--git-path", "index"});
  if (!index) return base::fail(index.error());
  // Without an index file there is nothing to copy: the result stays empty and environment() adds
  // no entry.
  if (!platform::isRegularFile(index.text)) return prepared;
  TRY_ASSIGN(std::string content, platform::readFile(index.text));
  TRY_ASSIGN(platform::TempFile copy, platform::TempFile::create(platform::dirName(index.text), "qel-index-*"));
  TRY(copy.write(content));
  TRY(copy.close());
  // The path is read before the move below takes the file out of copy.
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

}  // namespace qel::cmd
