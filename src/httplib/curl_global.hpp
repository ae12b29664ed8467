// libcurl's process-wide initialisation, done by the first request rather than at start, so
// that the commands that make no request (nearly every git command qel passes on) skip it.
#pragma once

#include "base/error.hpp"

namespace qel::httplib {

// Initialises libcurl on the first call; every later call gives the same outcome.
base::Result<void> initCurl();

}  // namespace qel::httplib
