// The API client of one configured server: where it answers and the token its saved
// account gives, decided in one place for the login check and for every remote.
#pragma once

#include <memory>
#include <string>

#include "config/config.hpp"
#include "corvan/client.hpp"
#include "httplib/url.hpp"

namespace qel::corvan {

// Where the server answers; with debug, every request and answer is traced.
httplib::HTTPServer EndpointOf(const config::RemoteConfig& server, bool debug = false);

// The credentials as the server's API version takes them: "user:password" for version 2,
// the password alone for version 1.
std::string TokenOf(const config::RemoteConfig& server);

// A client of the server's API version holding the saved account's credentials.
std::unique_ptr<Client> ClientFor(const config::RemoteConfig& server, bool debug = false);

}  // namespace qel::corvan
