// What the clients derived from one NewWithVersion share: the endpoint, the request
// builder (with its cookies) and the API base path.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "httplib/client.hpp"
#include "httplib/url.hpp"

namespace qel::corvan {

struct Connection {
  std::shared_ptr<const httplib::HTTPServer> endpoint;
  std::shared_ptr<httplib::HTTPClient> client;
  std::string baseAPI;

  // GET base path + path with the query and a single Authorization header.
  base::Result<httplib::Response> get(const std::string& path, const std::vector<httplib::QueryPair>& query,
                                      const std::string& authorization) const;
  // The same request, to be sent with others side by side (HTTPClient::GetAll).
  httplib::GetRequest request(const std::string& path, const std::vector<httplib::QueryPair>& query,
                              const std::string& authorization) const;
};

}  // namespace qel::corvan
