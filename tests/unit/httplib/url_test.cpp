/*
 * Pins the exact text of server addresses, full URLs, query strings and escaped components. The
 * address cases come first, since the URL cases expect that same prefix followed by the path and
 * query.
 */
#include <gtest/gtest.h>

#include "httplib/url.hpp"

namespace qel::httplib {
namespace {

TEST(GenerateHTTPServer, WritesThePortOnlyWhenItIsNotTheSchemesDefault) {
  struct Case {
    std::string schema, port, expected;
  };
  // A port is expected only for lowercase "http" and "https" when it is neither empty nor that
  // scheme's default: http with 443 keeps it, https with 443 drops it. "HTTP" and the empty schema
  // lose even 8080.
  const Case cases[] = {
      {"https", "443", "https://srv"},         {"https", "8443", "https://srv:8443"},
      {"http", "443", "http://srv:443"},       {"http", "80", "http://srv"},
      {"http", "8080", "http://srv:8080"},     {"https", "80", "https://srv:80"},
      {"http", "", "http://srv"},              {"https", "", "https://srv"},
      {"ftp", "21", "ftp://srv"},              {"HTTP", "8080", "HTTP://srv"},
      {"", "8080", "://srv"},
  };
  for (const auto& c : cases) {
    HTTPServer server{c.schema, "srv", c.port, "", "", false};
    EXPECT_EQ(GenerateHTTPServer(server), c.expected) << c.schema << " " << c.port;
  }
}

TEST(GenerateURL, AppendsPathAsItIsAndTheQueryOnlyWhenGiven) {
  HTTPServer server{"https", "srv", "8443", "", "", false};
  EXPECT_EQ(GenerateURL(server, ""), "https://srv:8443");
  EXPECT_EQ(GenerateURL(server, "/api/v1/user"), "https://srv:8443/api/v1/user");
  // The space and the existing %2F both come through unchanged, so a caller must escape path
  // segments beforehand.
  EXPECT_EQ(GenerateURL(server, "/a b/%2F"), "https://srv:8443/a b/%2F");
  EXPECT_EQ(GenerateURL(server, "/api/v2/qel/spaces/42", {{"repoName", "demo"}}),
            "https://srv:8443/api/v2/qel/spaces/42?repoName=demo");
  EXPECT_EQ(GenerateURL(server, "", {{"k", "v"}}), "https://srv:8443?k=v");
}

TEST(EncodeQuery, SortsKeysKeepsRepeatedValuesInOrderAndFormEncodes) {
  EXPECT_EQ(EncodeQuery({}), "");
  // Keys sort by byte value, putting "B" before "a", but the two "b" values stay in insertion
  // order, 2 before 1.
  EXPECT_EQ(EncodeQuery({{"b", "2"}, {"a", "1"}, {"b", "1"}, {"B", "x"}}), "B=x&a=1&b=2&b=1");
  EXPECT_EQ(EncodeQuery({{"branchName", "feature/new thing"}}), "branchName=feature%2Fnew+thing");
  EXPECT_EQ(EncodeQuery({{"a key", "v&w=x"}, {"empty", ""}}), "a+key=v%26w%3Dx&empty=");
}

TEST(Escape, QueryAndPathSegmentFollowTheStandardRules) {
  struct Case {
    std::string text, query, path;
  };
  // The two escapes differ on a space ("+" against "%20") and on $&+:=@, which a path segment
  // keeps. Both encode "/", so a name holding a slash stays one segment, and both escape non-ASCII
  // text byte by byte.
  const Case cases[] = {
      {"space/name", "space%2Fname", "space%2Fname"},
      {"a b", "a+b", "a%20b"},
      {"AZaz09-_.~", "AZaz09-_.~", "AZaz09-_.~"},
      {"$&+:=@", "%24%26%2B%3A%3D%40", "$&+:=@"},
      {"?;,#%", "%3F%3B%2C%23%25", "%3F%3B%2C%23%25"},
      {"!*'()", "%21%2A%27%28%29", "%21%2A%27%28%29"},
      {"\xc3\xa9", "%C3%A9", "%C3%A9"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QueryEscape(c.text), c.query) << c.text;
    EXPECT_EQ(PathEscape(c.text), c.path) << c.text;
  }
}

}  // namespace
}  // namespace qel::httplib
