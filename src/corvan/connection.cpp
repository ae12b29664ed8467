/*
 * Turns a path, a query and an authorization value into a GET request. get sends what request
 * builds, so single and grouped requests look the same.
 */
#include "corvan/connection.hpp"

namespace qel::corvan {

base::Result<httplib::Response> Connection::get(const std::string& path, const std::vector<httplib::QueryPair>& query,
                                                const std::string& authorization) const {
  httplib::GetRequest one = request(path, query, authorization);
  return client->Get(one.url, one.headers);
}

httplib::GetRequest Connection::request(const std::string& path, const std::vector<httplib::QueryPair>& query,
                                        const std::string& authorization) const {
  // Nothing is put between baseAPI and path, so they must supply the slash.
  return {httplib::GenerateURL(*endpoint, baseAPI + path, query), {{"Authorization", authorization}}};
}

}  // namespace qel::corvan
