// The self-update on Windows, against the local release server of the build machine: the
// running qel.exe, which Windows lets nobody overwrite, is moved aside to its backup name
// and the download takes its place; a download that fails or does not match its digest
// leaves qel.exe as it was and no file beside it.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "meta/build_info.hpp"
#include "meta/checksum.hpp"
#include "platform/platform.hpp"
#include "support/corvan_server.hpp"
#include "win_run.hpp"

namespace qel::wintest {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// A release newer than the build's: its first number raised to 9, so that it has the
// build's length.
std::string newerRelease() {
  std::string release = meta::Release;
  EXPECT_TRUE(release.size() > 2 && release[0] == 'v' && release[1] != '9') << release;
  return "v9" + release.substr(2);
}

// The built program as that release: the same program with its release text changed
// wherever it stands, the same length, so that nothing else in the file moves.
std::string programOfRelease(const std::string& release) {
  std::string image = platform::readFile(built("qel")).value_or("");
  const std::string from = std::string(meta::Release) + '\0', to = release + '\0';
  size_t changed = 0;
  for (size_t at = image.find(from); at != std::string::npos; at = image.find(from, at + to.size())) {
    image.replace(at, from.size(), to);
    ++changed;
  }
  EXPECT_GT(changed, 0u) << "the release text is not in the program";
  return image;
}

class WindowsUpdate : public ::testing::Test {
 protected:
  WindowsUpdate() : server_(json::object(), qel::testing::CorvanServerOptions{true}) {
    // The server runs on the build machine and reads the release folder there; this
    // test writes it through the drive that maps the build machine's root.
    releaseFolder_ = server_.folder() + "/release";
    (void)platform::removeAll(releaseFolder_);
    server_.editState([&](json& state) { state["release"] = {{"latest", kNewer}, {"dir", releaseFolder_.substr(2)}}; });
    original_ = platform::readFile(built("qel")).value_or("");
    self_ = profile_.write("inst\\qel.exe", original_);
    profile_.write(".qel.yaml", "git:\n    path: " + built(QEL_PROBE_CHILD) +
                                    "\nremotes: []\nplugins: {}\nupdate:\n    disabled: true\n");
    profile_.setPath(systemPath());
    profile_.set("SSL_CERT_FILE", server_.caFile());
    // The certificate names localhost as well as the address; Schannel checks names only.
    profile_.set("QEL_RELEASE_SERVER", "https://localhost:" + server_.portText());
    profile_.set("NO_PROXY", "*");
  }
  ~WindowsUpdate() override { (void)platform::removeAll(releaseFolder_); }

  // The download below the server's /qel/, which the server finds in the release folder.
  std::string releaseFile() const { return kNewer + "/windows/amd64/qel-installer.exe"; }

  std::string publish(const std::string& digestOf) {
    std::string program = programOfRelease(kNewer);
    std::string file = releaseFolder_ + "/" + releaseFile();
    EXPECT_TRUE(platform::makeDirs(platform::dirName(file)).has_value());
    EXPECT_TRUE(platform::writeFile(file, program).has_value());
    std::string digested = digestOf.empty() ? program : digestOf;
    EXPECT_TRUE(platform::writeFile(file + ".sha256", meta::SHA256Hex(digested) + "  qel-installer.exe\n").has_value());
    return program;
  }

  ProcessResult update() const { return runProgram(self_, {"update"}, profile_.environment()); }

  std::vector<std::string> besideSelf() const {
    std::vector<std::string> names;
    for (const auto& name : platform::listDir(platform::dirName(self_)).value_or(std::vector<std::string>{})) {
      if (name != "qel.exe") names.push_back(name);
    }
    return names;
  }

  void expectUntouched() const {
    EXPECT_TRUE(platform::readFile(self_).value_or("") == original_) << "qel.exe changed";
    EXPECT_EQ(besideSelf(), std::vector<std::string>{});
    ProcessResult version = runProgram(self_, {"version"}, profile_.environment());
    EXPECT_EQ(version.status, 0) << version;
    EXPECT_THAT(version.out, HasSubstr("Release: " + std::string(meta::Release)));
  }

  const std::string kNewer = newerRelease();
  qel::testing::CorvanServer server_;
  Profile profile_;
  std::string releaseFolder_;
  std::string original_;
  std::string self_;
};

TEST_F(WindowsUpdate, TheRunningProgramMovesToItsBackupAndTheNewReleaseTakesItsPlace) {
  std::string program = publish("");
  ProcessResult updated = update();
  ASSERT_EQ(updated.status, 0) << updated;
  EXPECT_THAT(updated.err, HasSubstr("INFO qel updated to " + kNewer + "\n"));
  EXPECT_TRUE(platform::readFile(self_).value_or("") == program) << "qel.exe is not the download";

  std::vector<std::string> rest = besideSelf();
  ASSERT_EQ(rest.size(), 1u) << ::testing::PrintToString(rest);
  EXPECT_THAT(rest[0], ::testing::MatchesRegex("qel\\.exe\\.backup-\\d+"));
  EXPECT_TRUE(platform::readFile(platform::joinPath(platform::dirName(self_), rest[0])).value_or("") == original_);

  ProcessResult version = runProgram(self_, {"version"}, profile_.environment());
  EXPECT_EQ(version.status, 0) << version;
  EXPECT_THAT(version.out, HasSubstr("Release: " + kNewer));
}

TEST_F(WindowsUpdate, AServerErrorOrAWrongDigestLeavesTheProgramAsItWas) {
  publish("");
  server_.editState([&](json& state) {
    state["answers"] = {{{"path", "/qel/" + releaseFile()}, {"status", 500}, {"body", "broken"}}};
  });
  ProcessResult failed = update();
  EXPECT_EQ(failed.status, 1) << failed;
  EXPECT_THAT(failed.err, HasSubstr("status 500"));
  expectUntouched();

  server_.editState([&](json& state) { state.erase("answers"); });
  publish("something else");
  ProcessResult wrong = update();
  EXPECT_EQ(wrong.status, 1) << wrong;
  EXPECT_THAT(wrong.err, HasSubstr("does not match"));
  expectUntouched();
}

}  // namespace
}  // namespace qel::wintest
