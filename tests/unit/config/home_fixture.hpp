// A temporary home folder for the configuration tests, with helpers to read and write the
// configuration file in it.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "config/config.hpp"
#include "platform/platform.hpp"
#include "support/scoped_env.hpp"
#include "support/scratch_dir.hpp"

namespace qel::config {

// Readable failure output for the records.
inline void PrintTo(const Value& value, std::ostream* os) {
  *os << static_cast<int>(value.kind()) << ":" << ::testing::PrintToString(value.str());
}
inline void PrintTo(const RemoteConfig& r, std::ostream* os) {
  *os << ::testing::PrintToString(std::vector<std::string>{r.Host, r.Port, r.Protocol, r.Username, r.Password, r.ApiVersion});
}
inline void PrintTo(const Plugin& plugin, std::ostream* os) { *os << ::testing::PrintToString(plugin.Settings); }

class HomeFixture : public ::testing::Test {
 protected:
  std::string configPath() const { return home_.join(".qel.yaml"); }
  const std::string& homePath() const { return home_.path(); }

  void writeConfig(const std::string& text) const {
    ASSERT_TRUE(platform::writeFile(configPath(), text, 0600).has_value());
  }
  std::string readConfig() const {
    auto text = platform::readFile(configPath());
    EXPECT_TRUE(text.has_value());
    return text.value_or("");
  }

  // The file text with every protected password replaced by "<protected>", so that a
  // layout can be compared although protection is randomised.
  static std::string maskProtected(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    std::string out;
    const std::string key = "password: ";
    while (std::getline(lines, line)) {
      auto at = line.find(key);
      if (at != std::string::npos && platform::isProtected(line.substr(at + key.size()))) {
        line = line.substr(0, at + key.size()) + "<protected>";
      }
      out += line + "\n";
    }
    return out;
  }

 private:
  testsupport::ScratchDir home_;
  testsupport::ScopedEnv homeEnv_{std::string(platform::kHomeVariable), home_.path()};
};

}  // namespace qel::config
