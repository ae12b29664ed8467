// The result rules the two API versions share, and the hint that tells the user what to do
// about a refused request.
#pragma once

#include <string>

#include "base/error.hpp"
#include "corvan/connection.hpp"
#include "httplib/client.hpp"

namespace qel::corvan {

// "code: %d: unexpect status code".
base::Error statusError(long status);

// Judges the status of an answer: for the account, 403 is "access denied"; anything but
// 200 is the status error.
base::Status checkStatus(const httplib::Response& response, bool account);

// checkStatus for a request about the account (repo empty) or about the repository repo,
// with a hint naming the server (and the repository) when the cause is known: refused
// credentials, or a repository the server does not know.
base::Status checkStatus(const httplib::Response& response, const Connection& connection, const std::string& repo);

// The hint for credentials the server refused.
std::string refusedCredentialsHint(const std::string& server);

// The server as `qel login --host` takes it: scheme, host and any port that is not the
// scheme's default.
std::string serverName(const Connection& connection);

}  // namespace qel::corvan
