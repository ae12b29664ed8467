// A server that takes the request and keeps silent: a person at a terminal is told, after
// about two seconds, what the tool waits for and how long it will wait; a program reading
// the streams sees nothing new.
#include "support/flow_sandbox.hpp"
#include "support/matchers.hpp"
#include "support/terminal.hpp"

namespace qel::testing {
namespace {

TEST(LongWait, OnATerminalTheWaitIsNamedWithItsLimit) {
  FlowSandbox f;
  f.server.editState([](nlohmann::json& state) {
    state["answers"] = {{{"path", "/api/v1/user"}, {"stall", true}}};
  });
  f.sandbox.setEnv("QEL_API_DEADLINE", "4");
  f.write("README.md", "changed\n");
  const std::string notice = "qel: waiting for the server at " + f.server.baseUrl() +
                             " to answer GET /api/v1/user (qel gives up after 4 s in all)\n";

  ProcessResult seen = runOnTerminal(f.sandbox.link("git"), {"commit", "-q", "-a", "-m", "x"}, f.sandbox.environment(),
                                     f.work);
  EXPECT_EQ(seen.status, 1) << seen;
  EXPECT_THAT(seen.out, HasSubstr(notice)) << seen;
  EXPECT_EQ(seen.out.find(notice), seen.out.rfind(notice)) << "one line";
  EXPECT_THAT(seen.out, HasSubstr("no complete answer within 4 s")) << seen;

  ProcessResult piped = f.git({"commit", "-q", "-a", "-m", "x"});
  EXPECT_EQ(piped.status, 1) << piped;
  EXPECT_THAT(piped.err, Not(HasSubstr("waiting for"))) << piped;
  EXPECT_THAT(piped.err, HasSubstr("no complete answer within 4 s")) << piped;
  EXPECT_THAT(f.gitCalls("commit"), IsEmpty());
}

}  // namespace
}  // namespace qel::testing
