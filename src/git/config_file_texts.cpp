/*
 * Keeps what was found at each path, absent and unreadable files included, so later answers for
 * the same path string come from memory.
 */
#include "git/config_file_texts.hpp"

#include "platform/platform.hpp"

namespace qel::git {

std::optional<ConfigTexts> ConfigTexts::of(const std::string& gitPath) {
  std::optional<PlainLayout> layout = plainLayout(gitPath);
  if (!layout) return std::nullopt;
  return ConfigTexts(std::move(*layout), gitPath);
}

const ConfigFileText& ConfigTexts::file(const std::string& path) {
  auto found = files_.find(path);
  if (found != files_.end()) return found->second;
  ConfigFileText read;
  read.exists = platform::exists(path);
  if (read.exists) {
    base::Result<std::string> text = platform::readRegularFile(path, kMaxConfigFile);
    if (text) read.text = std::move(*text);
  }
  // A std::map never moves its elements, so references returned earlier stay valid as files are
  // added.
  return files_.emplace(path, std::move(read)).first->second;
}

}  // namespace qel::git
