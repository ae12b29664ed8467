#include "git/url.hpp"

#include <gtest/gtest.h>

#include "support/log_capture.hpp"

namespace qel::git {
namespace {

struct UrlCase {
  std::string input;
  std::string protocol, user, host, port, spaceID, parent, name;
};

class ParseUrlTable : public ::testing::TestWithParam<UrlCase> {};

TEST_P(ParseUrlTable, SplitsIntoFields) {
  const UrlCase& c = GetParam();
  auto url = ParseUrl(c.input);
  ASSERT_TRUE(url.has_value()) << url.error().message();
  EXPECT_EQ(url->Protocol, c.protocol);
  EXPECT_EQ(url->User, c.user);
  EXPECT_EQ(url->Host, c.host);
  EXPECT_EQ(url->Port, c.port);
  EXPECT_EQ(url->SpaceID, c.spaceID);
  EXPECT_EQ(url->Parent, c.parent);
  EXPECT_EQ(url->Name, c.name);
  EXPECT_EQ(url->Password, "");
  EXPECT_EQ(url->Raw, c.input);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ParseUrlTable,
    ::testing::Values(
        UrlCase{"https://srv/group/repo.git", "https", "", "srv", "", "", "group", "repo"},
        UrlCase{"http://u@srv:8080/a/b/c/repo.git", "http", "u", "srv", "8080", "", "a/b/c", "repo"},
        UrlCase{"git@srv:group/repo.git", "ssh", "git", "srv", "", "", "group", "repo"},
        UrlCase{"ssh://git@srv:22/group/repo.git", "ssh", "git", "srv", "22", "", "group", "repo"},
        UrlCase{"https://srv/git/group/repo.git", "https", "", "srv", "", "", "group", "repo"},
        UrlCase{"https://srv/a/123/b/repo.git", "https", "", "srv", "", "123", "", "repo"},
        UrlCase{"git@srv:1234/repo.git", "ssh", "git", "srv", "", "1234", "", "repo"},
        // The scp-like form is ssh whatever the user, or with none.
        UrlCase{"u@srv:x/y.git", "ssh", "u", "srv", "", "", "x", "y"},
        UrlCase{"alice@srv.example.com:group/repo.git", "ssh", "alice", "srv.example.com", "", "", "group", "repo"},
        UrlCase{"srv:group/repo.git", "ssh", "", "srv", "", "", "group", "repo"},
        // Without a scheme and a colon git reads a path, so no transport is named.
        UrlCase{"u@srv/x/y.git", "", "u", "srv", "", "", "x", "y"},
        UrlCase{"https://srv/g/my.repo.git", "https", "", "srv", "", "", "g", "my.repo"},
        UrlCase{"https://srv/g/r.git.git", "https", "", "srv", "", "", "g", "r.git"},
        UrlCase{"https://srv/group/repo.git/", "https", "", "srv", "", "", "group", "repo"},
        UrlCase{"https://srv/group/repo.git#v1.0", "https", "", "srv", "", "", "group", "repo"},
        // A single path segment: "https" cannot be followed through, so the transport is
        // "http" and the host is the "s" before the colon.
        UrlCase{"https://srv/repo.git", "http", "", "s", "", "", "//srv", "repo"},
        // Only a leading "git/" is removed, and only once.
        UrlCase{"https://srv/git/git/g/r.git", "https", "", "srv", "", "", "git/g", "r"},
        UrlCase{"https://srv/gr\xffoup/repo.git", "https", "", "srv", "", "", "gr\xffoup", "repo"},
        UrlCase{"https://srv.example.com:8443/x/git/r.git", "https", "", "srv.example.com", "8443", "", "x/git", "r"}));

TEST(MayNameHost, OnlyAWholeHostCounts) {
  const std::tuple<std::string, std::string, bool> cases[] = {
      {"https://srv/x", "srv", true},
      {"http://u:p@srv:8080/x", "srv", true},
      {"alice@srv:g/r", "srv", true},
      {"srv:g/r", "srv", true},
      {"https://srv", "srv", true},
      {"https://srv.example.com/x", "srv", false},
      {"https://mysrv/x", "srv", false},
      {"/tmp/srv/x", "srv", false},
      {"../x", "srv", false},
      {"https://srv/x", "", false},
  };
  for (const auto& [address, host, expected] : cases) {
    EXPECT_EQ(mayNameHost(address, host), expected) << address << " " << host;
  }
}

TEST(ParseUrl, PasswordIsCapturedButNeverShown) {
  auto url = ParseUrl("http://u:s3cret@srv:8080/a/b/c/repo.git");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->Password, "s3cret");
  EXPECT_EQ(url->User, "u");
  EXPECT_EQ(url->Host, "srv");
  EXPECT_EQ(url->Port, "8080");
  EXPECT_EQ(url->Parent, "a/b/c");
  EXPECT_EQ(url->Name, "repo");
  EXPECT_EQ(url->Protocol, "http");

  std::string shown = formatUrl(*url);
  EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
  EXPECT_EQ(shown,
            "{Protocol:http Host:srv Port:8080 User:u Password:****** SpaceID: Parent:a/b/c Name:repo "
            "Raw:http://u:******@srv:8080/a/b/c/repo.git}");
  EXPECT_EQ(fmt::format("parsed url: {}", *url), "parsed url: " + shown);
}

TEST(ParseUrl, FormatsWithoutPassword) {
  auto url = ParseUrl("https://srv/group/repo.git");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(formatUrl(*url),
            "{Protocol:https Host:srv Port: User: Password: SpaceID: Parent:group Name:repo "
            "Raw:https://srv/group/repo.git}");
}

TEST(ParseUrl, NoMatchLogsAndFails) {
  testsupport::LogCapture capture;
  auto url = ParseUrl("https://srv/group/repo");
  ASSERT_FALSE(url.has_value());
  EXPECT_EQ(url.error().message(),
            "git repo url https://srv/group/repo not match " + std::string(urlExpression()));
  EXPECT_NE(capture.text().find("DEBU not a valid git url: https://srv/group/repo\n"), std::string::npos)
      << capture.text();
  EXPECT_EQ(urlExpression().size(), 206u);
}

// Texts that do not parse, some with a password of a shape the expression refuses; the
// password must not show in the debug line, the error or a formatted record.
TEST(ParseUrl, PasswordNeverShownInMessages) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://u:s3cret@srv/group/repo", "https://u:******@srv/group/repo"},
      {"https://u:pa/ss@srv/group/repo", "https://u:******@srv/group/repo"},
      {"https://u:p@ss@srv/group/repo", "https://u:******@srv/group/repo"},
      {"u:pa ss@srv:group/repo", "u:******@srv:group/repo"},
      {"https://u:pa://ss@srv/g/r", "https://u:******@srv/g/r"},
  };
  for (const auto& [input, masked] : cases) {
    testsupport::LogCapture capture;
    auto url = ParseUrl(input);
    ASSERT_FALSE(url.has_value()) << input;
    EXPECT_EQ(url.error().message(), "git repo url " + masked + " not match " + std::string(urlExpression()));
    EXPECT_NE(capture.text().find("not a valid git url: " + masked + "\n"), std::string::npos) << capture.text();
  }
}

TEST(ParseUrl, OddShapeWithPasswordIsMaskedWhenFormatted) {
  // Two colons: the expression reads "u" as the host and the rest as the project path.
  auto url = ParseUrl("u:a:s3cret@srv/g/r.git");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->Host, "u");
  std::string shown = formatUrl(*url);
  EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
}

TEST(ExtractSpaceID, FirstAllDigitSegment) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a/123/b", "123"}, {"1/2", "1"},      {"a/b", ""},     {"12a/34", "34"},
      {"//56", "56"},     {"", ""},          {"a/\xd9\xa1", ""},  // ARABIC-INDIC DIGIT ONE is no digit here
      {"x/-1/2", "2"},    {"007", "007"},
  };
  for (const auto& [project, want] : cases) EXPECT_EQ(extractSpaceID(project), want) << project;
}

TEST(Url, HostNameStopsAtColon) {
  Url url;
  url.Host = "srv:8080";
  EXPECT_EQ(url.HostName(), "srv");
  url.Host = "srv";
  EXPECT_EQ(url.HostName(), "srv");
}

}  // namespace
}  // namespace qel::git
