// A server that misbehaves cannot hang the client or fill its memory: one that accepts and
// never answers, and one whose answer is far larger than any record.
#include <gtest/gtest.h>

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
