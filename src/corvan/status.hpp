// The result rules the two API versions share.
#pragma once

#include "base/error.hpp"
#include "httplib/client.hpp"

namespace qel::corvan {

// "code: %d: unexpect status code".
base::Error statusError(long status);

// Judges the status of an answer: for the account, 403 is "access denied"; anything but
// 200 is the status error.
base::Status checkStatus(const httplib::Response& response, bool account);

}  // namespace qel::corvan
