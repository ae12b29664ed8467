// The paths of a --pathspec-from-file as git reads them, and the file found where git
// finds it.
#include "git/pathspec_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/git_sandbox.hpp"

namespace qel::git {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::vector<std::string> split(std::string_view content, bool nul = false) {
  auto elements = splitPathspecFile(content, nul);
  EXPECT_TRUE(elements) << (elements ? "" : elements.error().message());
  return elements ? *elements : std::vector<std::string>{};
}

TEST(SplitPathspecFile, LinesAsGitReadsThem) {
  EXPECT_THAT(split(""), IsEmpty());
  EXPECT_THAT(split("a.c\nb.c\n"), ElementsAre("a.c", "b.c"));
  EXPECT_THAT(split("a.c\r\nb.c"), ElementsAre("a.c", "b.c"));           // CR LF, last line unended
  EXPECT_THAT(split("a.c\r"), ElementsAre("a.c\r"));                     // a CR alone stays
  EXPECT_THAT(split("a\n\nb\n"), ElementsAre("a", "", "b"));              // git refuses the empty one itself
  EXPECT_THAT(split(" sp ace\n"), ElementsAre(" sp ace"));
  EXPECT_THAT(split("\"na\\303\\257ve.c\"\n"), ElementsAre("na\xc3\xafve.c"));
  EXPECT_THAT(split("\"tab\\there \\\"q\\\" \\\\\"tail\n"), ElementsAre("tab\there \"q\" \\"));
  EXPECT_THAT(split("x\"not quoted\"\n"), ElementsAre("x\"not quoted\""));
  EXPECT_THAT(split(std::string_view("cut\0off\n", 8)), ElementsAre("cut"));
}

TEST(SplitPathspecFile, NulSeparatedIsLiteral) {
  EXPECT_THAT(split(std::string_view("a b\0\"q\"\0line\nbreak\r\n\0", 21), true),
              ElementsAre("a b", "\"q\"", "line\nbreak\r\n"));
  EXPECT_THAT(split(std::string_view("last", 4), true), ElementsAre("last"));
}

TEST(SplitPathspecFile, BadQuotingIsRefusedAsGitRefusesIt) {
  for (std::string_view bad : {"\"open\n", "\"bad \\q\"\n", "\"octal \\8\"\n", "\"ends \\", "\"short \\12\""}) {
    auto elements = splitPathspecFile(bad, false);
    ASSERT_FALSE(elements) << bad;
    EXPECT_THAT(elements.error().message(), HasSubstr("line is badly quoted")) << bad;
  }
}

TEST(ReadPathspecFile, NamedFromWhereGitRunsAndOnlyARegularFile) {
  testing::GitSandbox repo;
  repo.write("sub/list", "a.c\nb.c\n");
  repo.write("list", "top.c\n");
  // From the top of the work tree, from a sub-folder through -C, and by an absolute name.
  auto top = readPathspecFile(repo.runner(), "list", false);
  ASSERT_TRUE(top) << top.error().message();
  EXPECT_THAT(*top, ElementsAre("top.c"));
  auto sub = readPathspecFile(repo.runner().WithLeadingOptions({"-C", "sub"}), "list", false);
  ASSERT_TRUE(sub) << sub.error().message();
  EXPECT_THAT(*sub, ElementsAre("a.c", "b.c"));
  auto absolute = readPathspecFile(repo.runner().WithLeadingOptions({"-C", "sub"}), repo.path("repo/list"), false);
  ASSERT_TRUE(absolute) << absolute.error().message();
  EXPECT_THAT(*absolute, ElementsAre("top.c"));

  auto missing = readPathspecFile(repo.runner(), "nowhere", false);
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().message(), HasSubstr("--pathspec-from-file=nowhere"));
  // A pipe would be emptied here and reach git empty: it is not read.
  auto device = readPathspecFile(repo.runner(), "/dev/null", false);
  ASSERT_FALSE(device);
  EXPECT_THAT(device.error().message(), HasSubstr("not a regular file"));
}

}  // namespace
}  // namespace qel::git
