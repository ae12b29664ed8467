// Files a repository or a plugin brings are read only as far as their limits: the
// ignore-rule file (1 MiB, read from git's output no further than that) and a plugin's
// settings declaration (64 KiB, a regular file only). Past the limit the rule file counts
// every path in full, never fewer, and a refused declaration leaves its plugin without
// declared settings; each with one warning, and everything else works as before.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/flow_sandbox.hpp"

namespace qel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

size_t count(const std::string& text, const std::string& part) {
  size_t found = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

// A rule file of exactly size bytes whose one rule exempts gen/, padded with comments.
std::string ruleFileOf(size_t size) {
  std::string text = "gen/\n";
  const std::string comment = "# " + std::string(1021, 'x') + "\n";
  while (text.size() + comment.size() <= size) text += comment;
  text += std::string(size - text.size() - 1, '#') + "\n";
  return text;
}

constexpr size_t kRuleFileLimit = size_t{1} << 20;

TEST(BoundedReads, ARuleFileOverItsLimitCountsEveryPathWithOneWarning) {
  FlowSandbox f;
  f.sandbox.writeFile("work/gen/big.c", numbered(2));
  f.realGit({"add", "gen/big.c"});
  f.realGit({"commit", "-q", "-m", "generated"});
  f.setRepo("advanced_settings", {{"commit_limit_enabled", true}, {"commit_limit_total_lines", 3}});
  const std::string warning = " WARN .corvan/qelignore in HEAD is larger than 1048576 bytes: none of its rules apply";

  struct Case {
    size_t size;
    bool exempt;  // whether gen/ is exempt from the limit
  };
  const Case cases[] = {{kRuleFileLimit, true}, {kRuleFileLimit + 1, false}, {kRuleFileLimit * 8, false}};
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string rules = ruleFileOf(c.size);
    ASSERT_EQ(rules.size(), c.size);
    f.sandbox.writeFile("work/.corvan/qelignore", rules);
    f.realGit({"add", ".corvan/qelignore"});
    f.realGit({"commit", "-q", "-m", "rules " + std::to_string(c.size)});

    f.sandbox.writeFile("work/gen/big.c", numbered(40 * ++round));
    ProcessResult result = f.git({"commit", "-a", "-m", "growth"});
    if (c.exempt) {
      ASSERT_EQ(result.status, 0) << result;
      EXPECT_THAT(result.err, HasSubstr(" INFO commit line validator ignore file gen/big.c\n"));
      EXPECT_THAT(result.err, Not(HasSubstr(warning)));
    } else {
      EXPECT_EQ(result.status, 1) << result;
      EXPECT_THAT(result.err, HasSubstr(" FATA commit lines exceeds limit total: "));
      EXPECT_EQ(count(result.err, warning), 1u) << result;
      // Nothing of the commit happened.
      EXPECT_EQ(f.realGit({"status", "--porcelain"}), " M gen/big.c\n");
      f.realGit({"checkout", "-q", "--", "gen/big.c"});
    }
  }
}

class Declarations : public ::testing::Test {
 protected:
  Declarations() { sandbox.writeConfig(configYaml(realGitPath())); }

  std::string plugin(const std::string& name) const { return sandbox.path("home/.qel/plugins/" + name); }
  void scriptPlugin(const std::string& name) const {
    sandbox.writeFile("home/.qel/plugins/" + name + "/pre-commit", "#!/bin/sh\nexit 0\n", 0755);
  }

  QelSandbox sandbox;
};

TEST_F(Declarations, OneThatIsNoRegularFileOrTooLargeIsRefusedWithOneWarningAndTheOthersWork) {
  scriptPlugin("good");
  sandbox.writeFile("home/.qel/plugins/good/plugin.yaml",
                    "settings:\n  - key: level\n    default: low\n    desc: how strict\n");
  scriptPlugin("zero");
  ASSERT_TRUE(platform::createSymlink("/dev/zero", plugin("zero") + "/plugin.yaml").has_value());
  scriptPlugin("fifo");
  ASSERT_EQ(::mkfifo((plugin("fifo") + "/plugin.yaml").c_str(), 0600), 0);
  scriptPlugin("large");
  sandbox.writeFile("home/.qel/plugins/large/plugin.json",
                    "{\"settings\": [{\"key\": \"level\"}]}" + std::string(64 * 1024, ' '));
  scriptPlugin("edge");
  const std::string edge = "{\"settings\": [{\"key\": \"mode\", \"default\": \"fast\"}]}";
  sandbox.writeFile("home/.qel/plugins/edge/plugin.json", edge + std::string(64 * 1024 - edge.size(), ' '));

  ProcessResult list = sandbox.run("qel", {"plugin", "list"});
  ASSERT_EQ(list.status, 0) << list;
  EXPECT_EQ(list.out, "edge\nfifo\ngood\nlarge\nzero\n");
  for (const std::string name : {"zero", "fifo", "large"}) {
    const std::string warning = " WARN plugin " + name + ": its settings declaration is not used: ";
    EXPECT_EQ(count(list.err, warning), 1u) << name << "\n" << list;
  }
  EXPECT_THAT(list.err, HasSubstr(plugin("zero") + "/plugin.yaml is not a regular file\n"));
  EXPECT_THAT(list.err, HasSubstr(plugin("large") + "/plugin.json is larger than 65536 bytes\n"));
  EXPECT_THAT(list.err, Not(HasSubstr("WARN plugin good")));
  EXPECT_THAT(list.err, Not(HasSubstr("WARN plugin edge")));

  ProcessResult good = sandbox.run("qel", {"plugin", "config", "list", "good"});
  ASSERT_EQ(good.status, 0) << good;
  EXPECT_EQ(good.out, "level=low\trequired=false\thow strict\n");
  ProcessResult atTheLimit = sandbox.run("qel", {"plugin", "config", "list", "edge"});
  ASSERT_EQ(atTheLimit.status, 0) << atTheLimit;
  EXPECT_EQ(atTheLimit.out, "mode=fast\trequired=false\t\n");
  ProcessResult none = sandbox.run("qel", {"plugin", "config", "list", "zero"});
  ASSERT_EQ(none.status, 0) << none;
  EXPECT_EQ(none.out, "");
}

}  // namespace
}  // namespace qel::testing
