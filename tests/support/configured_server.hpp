// A server entry of the configuration file, as a test writes one.
#pragma once

#include <string>

#include "config/config.hpp"

namespace qel::testsupport {

inline config::RemoteConfig configuredServer(std::string host, std::string port, std::string protocol,
                                             std::string user, std::string password, std::string version = {}) {
  config::RemoteConfig r;
  r.Host = std::move(host);
  r.Port = std::move(port);
  r.Protocol = std::move(protocol);
  r.Username = std::move(user);
  r.Password = std::move(password);
  r.ApiVersion = std::move(version);
  return r;
}

}  // namespace qel::testsupport
