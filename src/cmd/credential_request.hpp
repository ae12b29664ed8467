// Reading a git credential-helper request and answering "get".
#pragma once

#include <map>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "platform/platform.hpp"

namespace qel::cmd {

// Reads key=value lines up to the end of the input or a line that is exactly "\n"; keys
// and values are trimmed of white space; a repeated key keeps its last value.
std::map<std::string, std::string> readCredentialRequest(platform::InputStream& in);

// The "username=…\npassword=…\n" answer of the first server matching the request's host,
// or nothing: nothing for a request without a host, and nothing when that server is
// configured for https and the request's protocol is not https (an http server answers
// http and https requests).
std::string answerCredentialGet(const std::map<std::string, std::string>& request,
                                const std::vector<config::RemoteConfig>& remotes);

}  // namespace qel::cmd
