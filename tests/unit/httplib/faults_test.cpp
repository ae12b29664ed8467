// A server that misbehaves cannot hang the client or fill its memory: one that accepts and
// never answers, and one whose answer is far larger than any record.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "httplib/client.hpp"
#include "support/corvan_server.hpp"

namespace qel::httplib {
namespace {

using nlohmann::json;
using testing::CorvanServer;

constexpr size_t kMiB = size_t{1} << 20;

TEST(HTTPClientFaults, AServerThatNeverAnswersEndsInAClearError) {
  CorvanServer server(json{{"answers", {{{"path", "/silent"}, {"stall", true}}}}});
  ClientOptions options;
  options.StallTimeout = std::chrono::seconds(1);
  HTTPClient client(options);
  auto answer = client.Get(server.baseUrl() + "/silent");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message().rfind("Get \"" + server.baseUrl() + "/silent\": timed out (", 0), 0u)
      << answer.error().message();
  // The request did arrive: the silence is the server's.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0]["status"], nullptr);
  // The report stays curl's; the hint names the server and says why in words.
  EXPECT_EQ(answer.error().hint(),
            "hint: the server http://127.0.0.1:" + server.portText() + " cannot be reached: it did not answer in time");
}

TEST(HTTPClientFaults, AServerThatCannotBeReachedIsNamedWithTheReasonInWords) {
  std::string closedPort;
  {
    CorvanServer gone;
    closedPort = gone.portText();
  }
  HTTPClient client;
  auto refused = client.Get("http://127.0.0.1:" + closedPort + "/api/v1/user");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message().rfind("Get \"http://127.0.0.1:" + closedPort + "/api/v1/user\": ", 0), 0u);
  EXPECT_EQ(refused.error().hint(), "hint: the server http://127.0.0.1:" + closedPort +
                                        " cannot be reached: the connection was refused (nothing answers on that port)");

  struct Case {
    int code;
    long systemErrno;
    std::string words;
  };
  const Case cases[] = {
      {CURLE_COULDNT_RESOLVE_HOST, 0, "its name could not be resolved (check the host name and the network)"},
      {CURLE_COULDNT_CONNECT, ECONNREFUSED, "the connection was refused (nothing answers on that port)"},
      {CURLE_COULDNT_CONNECT, EHOSTUNREACH, "the network or the host is unreachable"},
      {CURLE_COULDNT_CONNECT, 0, "no connection could be made"},
      {CURLE_OPERATION_TIMEDOUT, 0, "it did not answer in time"},
      {CURLE_PEER_FAILED_VERIFICATION, 0,
       "its TLS certificate could not be verified (SSL_CERT_FILE can name a private certificate authority)"},
      {CURLE_SSL_CONNECT_ERROR, 0, "the TLS connection could not be set up"},
      {CURLE_GOT_NOTHING, 0, "it closed the connection without an answer"},
      {CURLE_RECV_ERROR, 0, "the connection broke off"},
      {CURLE_FAILED_INIT, 0, "the transfer failed"},
  };
  for (const auto& c : cases) EXPECT_EQ(TransportWords(c.code, c.systemErrno), c.words) << c.code;
}

TEST(HTTPClientFaults, ATimeoutSaysWhichLimitEndedTheWait) {
  ClientOptions options;
  options.Timeout = std::chrono::seconds(4);
  const auto later = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  const auto earlier = std::chrono::steady_clock::now() - std::chrono::milliseconds(1);
  struct Case {
    std::optional<std::chrono::steady_clock::time_point> deadline;
    std::string reason;
    std::string words;
  };
  const std::vector<Case> cases = {
      // curl's timer may end the whole answer's wait a little before the tool's clock does.
      {later, "Operation timed out after 3996 milliseconds with 0 bytes received",
       "timed out (no complete answer within 4 s: the server is too slow)"},
      {earlier, "anything", "timed out (no complete answer within 4 s: the server is too slow)"},
      {later, "Operation too slow. Less than 1 bytes/sec transferred the last 30 seconds",
       "timed out (the server sent less than 1 bytes a second for 30 s)"},
      {std::nullopt, "Operation timed out after 30000 milliseconds with 0 bytes received",
       "timed out (Operation timed out after 30000 milliseconds with 0 bytes received)"},
      {later, "Connection timed out after 30001 milliseconds", "timed out (Connection timed out after 30001 milliseconds)"},
  };
  for (const auto& c : cases) EXPECT_EQ(timeoutDetail(options, c.deadline, c.reason), c.words) << c.reason;
}

TEST(HTTPClientFaults, AHugeAnswerStopsAtTheDefaultLimit) {
  // 24 MiB announced and sent; the client keeps at most its 16 MiB limit.
  CorvanServer server(json{{"answers", {{{"path", "/huge"}, {"body", std::string(kMiB, 'x')}, {"repeat", 24}}}}});
  HTTPClient client;
  auto answer = client.Get(server.baseUrl() + "/huge");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message(), "Get \"" + server.baseUrl() + "/huge\": response body exceeds " +
                                          std::to_string(ClientOptions{}.MaxBodyBytes) + " bytes");
  EXPECT_LT(ClientOptions{}.MaxBodyBytes, 24 * kMiB);

  // Just under the limit still comes through whole.
  server.setState({{"answers", {{{"path", "/huge"}, {"body", std::string(kMiB, 'y')}, {"repeat", 15}}}}});
  auto fits = client.Get(server.baseUrl() + "/huge");
  ASSERT_TRUE(fits) << fits.error().message();
  EXPECT_EQ(fits->Body.size(), 15 * kMiB);
}

}  // namespace
}  // namespace qel::httplib
