// The repository model: only the remote a command uses asks git anything beyond its URLs.
#include "repository/repository.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/configured_server.hpp"
#include "support/git_sandbox.hpp"

namespace qel::repository {
namespace {

// Counts matches rather than lines: the search resumes one character after each hit, so a line
// holding the needle twice adds two.
size_t countLines(const std::string& text, std::string_view needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

TEST(Repository, MakingTheModelAsksGitNothingOfTheRemotesItDoesNotUse) {
  testing::GitSandbox repo;
  repo.config().Remotes = {testsupport::configuredServer("corvan.example.com", "443", "https", "alice", "s3cret")};
  repo.git({"remote", "add", "origin", "https://corvan.example.com/space/app.git"});
  repo.git({"remote", "add", "mirror", "https://corvan.example.com/space/mirror.git"});
  repo.git({"remote", "add", "folder", repo.path("elsewhere")});
  // The runner's git writes down each command line it is given, then is the real git.
  const std::string trace = repo.path("git-runs");
  const std::string recordingGit = repo.path("recording-git");
  // The script logs "$*", the arguments joined by spaces, which is the form the needles below
  // take. It passes on "$@" so that arguments with spaces stay whole, and exec makes git's exit
  // status the script's own.
  ASSERT_TRUE(platform::writeFile(recordingGit, "#!/bin/sh\necho \"$*\" >> '" + trace + "'\nexec '" +
                                                    testing::sandboxGitPath() + "' \"$@\"\n"));
  std::filesystem::permissions(recordingGit, std::filesystem::perms::owner_all);
  repo.config().Git.Path = recordingGit;

  auto model = Repository::New(repo.runner());
  ASSERT_TRUE(model.has_value());
  ASSERT_EQ(model->RemoteNames().size(), 3u);
  EXPECT_TRUE(model->GetRemote("origin")->InScope());
  EXPECT_TRUE(model->GetRemote("mirror")->InScope());
  EXPECT_FALSE(model->GetRemote("folder")->InScope());
  // Read after GetRemote and InScope, so anything those calls ran would be in the trace too. A
  // missing trace reads as empty and fails the count of 3 below, so the zero count cannot pass by
  // itself.
  const std::string traced = platform::readFile(trace).value_or("");
  EXPECT_EQ(countLines(traced, "rev-parse --abbrev-ref HEAD"), 0u) << traced;
  EXPECT_EQ(countLines(traced, "remote get-url"), 3u) << traced;
}

}  // namespace
}  // namespace qel::repository
