/*
 * Checks that header text is masked before it is traced, and that a trace is laid out correctly.
 * MaskHeaders is tested on single lines and on a whole request block; Trace is then fed a request,
 * a response and a body in pieces, and the collected stream text is compared byte for byte.
 */
#include <gtest/gtest.h>

#include "httplib/trace.hpp"

namespace qel::httplib {
namespace {

TEST(MaskHeaders, MasksCredentialValuesInAnyLetterCaseAndKeepsTheRest) {
  struct Case {
    std::string in, out;
  };
  // The scheme word stays when one precedes the credential, so "Basic abc" gives "Basic ******",
  // while a bare value or a cookie list is replaced whole. The header name must match in full,
  // which is why X-Authorization-Hint is kept, and an empty value gains no mask.
  const Case cases[] = {
      {"Authorization: Bearer tok-123\r\n", "Authorization: Bearer ******\r\n"},
      {"authorization: Basic YWxpY2U6cHc=\r\n", "authorization: Basic ******\r\n"},
      {"AUTHORIZATION:secret", "AUTHORIZATION:******"},
      {"Proxy-Authorization: Basic abc\n", "Proxy-Authorization: Basic ******\n"},
      {"Cookie: sid=abc; other=def\r\n", "Cookie: ******\r\n"},
      {"set-cookie: sid=abc; Path=/\r\n", "set-cookie: ******\r\n"},
      {"Host: 127.0.0.1:8080\r\n", "Host: 127.0.0.1:8080\r\n"},
      {"X-Authorization-Hint: keep\r\n", "X-Authorization-Hint: keep\r\n"},
      {"GET /api/v1/user HTTP/1.1\r\n", "GET /api/v1/user HTTP/1.1\r\n"},
      {"Authorization:\r\n", "Authorization:\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskHeaders(c.in), c.out) << c.in;
}

TEST(MaskHeaders, MasksEveryLineOfARequestBlock) {
  std::string block =
      "GET /api/v1/user HTTP/1.1\r\nHost: srv\r\nAuthorization: Bearer tok-123\r\nCookie: sid=abc\r\n\r\n";
  EXPECT_EQ(MaskHeaders(block),
            "GET /api/v1/user HTTP/1.1\r\nHost: srv\r\nAuthorization: Bearer ******\r\nCookie: ******\r\n\r\n");
}

TEST(Trace, MarksRequestAndResponseAndEndsOnALineEnd) {
  auto out = std::make_shared<platform::BufferStream>();
  Trace trace(out);
  trace.requestHeaders("GET / HTTP/1.1\r\nAuthorization: Bearer x\r\n\r\n");
  trace.responseHeader("HTTP/1.1 200 OK\r\n");
  trace.responseHeader("Set-Cookie: sid=abc\r\n");
  trace.responseHeader("\r\n");
  // The body arrives in two pieces that must join with nothing between them; as neither ends in a
  // newline, the final "\n" expected below appears once finish() has run.
  trace.responseBody("{\"a\":");
  trace.responseBody("1}");
  trace.finish();
  EXPECT_EQ(out->data(),
            "---------------------- request ----------------------\n"
            "GET / HTTP/1.1\r\nAuthorization: Bearer ******\r\n\r\n"
            "---------------------- response ---------------------\n"
            "HTTP/1.1 200 OK\r\nSet-Cookie: ******\r\n\r\n"
            "{\"a\":1}\n");
}

}  // namespace
}  // namespace qel::httplib
