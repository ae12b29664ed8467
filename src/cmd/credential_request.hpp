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

// The "username=…\npassword=…\n" answer of the first server that serves the request, or
// nothing. A server serves a request when its protocol (http or https), its host and its port
// are the request's, a request without a port naming the protocol's default port
// (config::RemoteConfig::Serves, as for the in-scope decision): a password never goes to
// another port of the same host, nor over http when configured for https, nor the reverse.
// Nothing for a request without a host or with another protocol.
std::string answerCredentialGet(const std::map<std::string, std::string>& request,
                                const std::vector<config::RemoteConfig>& remotes);

}  // namespace qel::cmd
