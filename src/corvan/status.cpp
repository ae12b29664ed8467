#include "corvan/status.hpp"

#include <fmt/format.h>

#include "corvan/client.hpp"

namespace qel::corvan {

const base::ErrorIdentity ErrAccessDenied{"access denied"};

base::Error statusError(long status) { return base::Error("unexpect status code").wrap(fmt::format("code: {}", status)); }

base::Status checkStatus(const httplib::Response& response, bool account) {
  if (account && response.StatusCode == 403) return base::fail(base::Error(ErrAccessDenied));
  if (response.StatusCode != 200) return base::fail(statusError(response.StatusCode));
  return base::ok();
}

}  // namespace qel::corvan
