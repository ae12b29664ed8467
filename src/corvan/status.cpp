// The result rules the two API versions share.
#include "corvan/status.hpp"

#include <fmt/format.h>

#include "corvan/client.hpp"

namespace qel::corvan {

const base::ErrorIdentity ErrAccessDenied{"access denied"};

base::Error statusError(long status) { return base::Error("unexpect status code").wrap(fmt::format("code: {}", status)); }

base::Status checkStatus(const httplib::Response& response, bool account) {
  // Without the account flag a 403 falls through to the status error and reads "code: 403:
  // unexpect status code".
  if (account && response.StatusCode == 403) return base::fail(base::Error(ErrAccessDenied));
  if (response.StatusCode != 200) return base::fail(statusError(response.StatusCode));
  return base::ok();
}

std::string refusedCredentialsHint(const std::string& server) {
  return fmt::format("hint: the server {0} refused the saved credentials; `qel login --host {0}` updates the password",
                     server);
}

std::string serverName(const Connection& connection) { return httplib::GenerateHTTPServer(*connection.endpoint); }

base::Status checkStatus(const httplib::Response& response, const Connection& connection, const std::string& repo) {
  // An empty repo marks a request about the account, so it also decides how a 403 is worded.
  auto checked = checkStatus(response, repo.empty());
  if (checked) return checked;
  const std::string server = serverName(connection);
  // Both codes get the login hint, for the account and for a repository alike; only the error
  // underneath differs.
  if (response.StatusCode == 401 || response.StatusCode == 403) {
    return base::fail(checked.error().withHint(refusedCredentialsHint(server)));
  }
  // A 404 for the account has no repository to name, so it goes out without a hint, as does a code
  // such as 500.
  if (response.StatusCode == 404 && !repo.empty()) {
    return base::fail(checked.error().withHint(fmt::format(
        "hint: the server {} knows no repository \"{}\" (or this account cannot see it); check the remote's URL",
        server, repo)));
  }
  return checked;
}

}  // namespace qel::corvan
