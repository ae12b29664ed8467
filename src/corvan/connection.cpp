#include "corvan/connection.hpp"

namespace qel::corvan {

base::Result<httplib::Response> Connection::get(const std::string& path, const std::vector<httplib::QueryPair>& query,
                                                const std::string& authorization) const {
  return client->Get(httplib::GenerateURL(*endpoint, baseAPI + path, query), {{"Authorization", authorization}});
}

}  // namespace qel::corvan
