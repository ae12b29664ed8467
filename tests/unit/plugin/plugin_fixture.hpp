// A scratch home with a plugin root to fill, streams that capture what hooks print, and
// real git repositories to run in.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "process/command.hpp"
#include "config/config.hpp"
#include "git/runner.hpp"
#include "platform/platform.hpp"
#include "support/corvan_server.hpp"
#include "support/qel_process.hpp"
#include "support/scratch_dir.hpp"

namespace qel::plugin {

// Makes a folder the current one for the length of a test.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir) : saved_(platform::currentDir()) { EXPECT_EQ(::chdir(dir.c_str()), 0); }
  ~ScopedCwd() { (void)::chdir(saved_.c_str()); }
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::string saved_;
};

class PluginFixture : public ::testing::Test {
 protected:
  PluginFixture() { cfg_.Git.Path = testing::realGitPath(); }

  std::string root() const { return platform::joinPath(home_.path(), ".qel/plugins"); }
  std::string folder(const std::string& plugin) const { return platform::joinPath(root(), plugin); }

  // Writes plugin/entry under the plugin root, folders created.
  std::string file(const std::string& plugin, const std::string& entry, const std::string& content,
                   int mode = 0644) const {
    std::string path = platform::joinPath(folder(plugin), entry);
    EXPECT_TRUE(platform::makeDirs(platform::dirName(path)).has_value());
    EXPECT_TRUE(platform::writeFile(path, content, mode).has_value());
    EXPECT_TRUE(platform::setMode(path, mode).has_value());
    return path;
  }
  // An executable shell script.
  std::string script(const std::string& plugin, const std::string& entry, const std::string& body,
                     int mode = 0755) const {
    return file(plugin, entry, "#!/bin/sh\n" + body + "\n", mode);
  }

  platform::Streams streams() const { return {std::make_shared<platform::StringInput>(""), out_, err_}; }
  const std::string& err() const { return err_->data(); }
  const std::string& out() const { return out_->data(); }

  // A repository with one commit, outside the plugin root.
  std::string makeRepo(const std::string& name) const {
    std::string path = home_.join(name);
    testing::runTestGit({"init", "-q", "-b", "main", path});
    testing::runTestGit({"-C", path, "commit", "-q", "--allow-empty", "-m", "first"});
    return path;
  }
  std::unique_ptr<git::Runner> runner() { return std::make_unique<git::Runner>(cfg_, streams()); }

  testsupport::ScratchHome home_;
  config::Config cfg_;
  std::shared_ptr<platform::BufferStream> out_ = std::make_shared<platform::BufferStream>();
  std::shared_ptr<platform::BufferStream> err_ = std::make_shared<platform::BufferStream>();
};

}  // namespace qel::plugin
