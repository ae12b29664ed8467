// Looks for secrets in the files a test run left behind: every regular file below a folder
// is read whole and searched for each secret's bytes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace qel::testsupport {

// "path: secret" for every file below root (links are not followed) that holds a secret,
// in folder order. Paths listed in skipped (full paths, files or folders) are not read.
inline std::vector<std::string> filesHoldingSecrets(const std::string& root, const std::vector<std::string>& secrets,
                                                    const std::vector<std::string>& skipped = {}) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  std::error_code error;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string path = it->path().string();
    bool skip = false;
    for (const auto& s : skipped) skip = skip || path == s;
    if (skip) {
      if (it->is_directory(error)) it.disable_recursion_pending();
      continue;
    }
    if (it->is_symlink(error) || !it->is_regular_file(error)) continue;
    auto bytes = platform::readFile(path);
    if (!bytes) {
      found.push_back(path + ": unreadable");
      continue;
    }
    for (const auto& secret : secrets) {
      if (bytes->find(secret) != std::string::npos) found.push_back(path + ": " + secret);
    }
  }
  if (error) found.push_back(root + ": " + error.message());
  return found;
}

}  // namespace qel::testsupport
