// One local Corvan server for a whole test suite, put back to the suite's state and
// forgetting its requests before every test, so that tests share the start-up but nothing
// else.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "support/corvan_server.hpp"

namespace qel::testing {

// The repository the unit suites' servers know, as both API versions find it (by
// "space/demo", or by space id 42 and name); each suite adds its branch and policy.
inline nlohmann::json demoRepository(nlohmann::json settings) {
  nlohmann::json repo = {
      {"path", "/nonexistent/demo.git"}, {"ref", "space/demo"}, {"space_id", 42}, {"name", "demo"}, {"id", 7}};
  repo.update(settings);
  return repo;
}

template <nlohmann::json (*State)()>
class SuiteServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<CorvanServer>(State()); }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override {
    server_->setState(State());
    server_->clearRequests();
  }

  static CorvanServer& server() { return *server_; }

 private:
  static inline std::unique_ptr<CorvanServer> server_;
};

}  // namespace qel::testing
