// A fresh temporary folder for one test, removed with everything in it when the test ends;
// ScratchHome also makes it the home folder while the test runs.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/platform.hpp"

namespace qel::testsupport {

class ScratchDir {
 public:
  ScratchDir() {
    auto temp = platform::TempFile::create(platform::tempDir(), "qel-test-*");
    EXPECT_TRUE(temp.has_value());
    if (!temp) return;
    // The unique name becomes a folder of that name.
    path_ = temp->path();
    (void)temp->close();
    (void)platform::removeFile(path_);
    EXPECT_TRUE(platform::makeDirs(path_, 0700).has_value());
  }
  ~ScratchDir() {
    if (!path_.empty()) (void)platform::removeAll(path_);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string join(std::string_view name) const { return platform::joinPath(path_, name); }

 private:
  std::string path_;
};

class ScratchHome : public ScratchDir {
 public:
  ScratchHome() : saved_(platform::getEnv(platform::kHomeVariable)) {
    platform::setEnv(platform::kHomeVariable, path());
  }
  ~ScratchHome() {
    if (saved_) {
      platform::setEnv(platform::kHomeVariable, *saved_);
    } else {
      platform::unsetEnv(platform::kHomeVariable);
    }
  }

 private:
  std::optional<std::string> saved_;
};

}  // namespace qel::testsupport
