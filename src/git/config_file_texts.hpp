// git's configuration files as one pass-through sees them: the plain layout worked out once
// and each file read at most once, so that proving the repository off the servers and
// reading its remotes share one look at the files.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "git/config_locations.hpp"

namespace qel::git {

// One file as git would find it: absent, present but not read (unreadable, not a regular
// file, or larger than kMaxConfigFile), or its text.
struct ConfigFileText {
  bool exists = false;
  std::optional<std::string> text;
};

class ConfigTexts {
 public:
  // Nothing when the layout is not plain (see plainLayout): then the files tell nothing.
  static std::optional<ConfigTexts> of(const std::string& gitPath);

  const PlainLayout& layout() const { return layout_; }
  const std::string& gitPath() const { return gitPath_; }

  // The file, read on first use and kept for every later question.
  const ConfigFileText& file(const std::string& path);

 private:
  ConfigTexts(PlainLayout layout, std::string gitPath) : layout_(std::move(layout)), gitPath_(std::move(gitPath)) {}

  PlainLayout layout_;
  std::string gitPath_;
  std::map<std::string, ConfigFileText> files_;
};

}  // namespace qel::git
