/*
 * Turns one server's saved configuration into a client: NewWithVersion builds one for the endpoint
 * and API version, and WithToken then returns the client that holds the saved credentials.
 */
#include "corvan/server_client.hpp"

namespace qel::corvan {

httplib::HTTPServer EndpointOf(const config::RemoteConfig& server, bool debug) {
  httplib::HTTPServer endpoint;
  endpoint.Schema = server.Protocol;
  endpoint.Host = server.Host;
  endpoint.Port = server.Port;
  endpoint.Debug = debug;
  return endpoint;
}

// Any version other than "v2" takes the password branch, so the username is left out there.
std::string TokenOf(const config::RemoteConfig& server) {
  return server.ApiVersion == "v2" ? server.Username + ":" + server.Password : server.Password;
}

std::unique_ptr<Client> ClientFor(const config::RemoteConfig& server, bool debug) {
  return NewWithVersion(EndpointOf(server, debug), server.ApiVersion)->WithToken(TokenOf(server));
}

}  // namespace qel::corvan
