// What the user is told about an answer of the server the tool cannot use: which server,
// which request, what came back, and what to do next. A check never goes on without the
// record it asked for.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "corvan/connection.hpp"
#include "httplib/client.hpp"

namespace qel::corvan {

// One request of a client: its path below the API base and, in words, what it asks for
// ("account", "settings for team/app").
struct Asked {
  std::string path;
  std::string what;
};

// The refusal for an answer that holds no record (null where an object or a list
// belongs): "the server at X answered no <what>", with the next step as its hint.
base::Error noRecord(const Connection& connection, const Asked& asked);
// The same hint for an error of its own words about the missing record.
base::Error noRecord(base::Error error, const Connection& connection, const Asked& asked);

// The same error with a hint naming the server, the request and its status, and the next
// step, for an answer whose body is not the record asked for (an HTML page, a cut-off or
// empty answer, JSON of another shape). An error that has a hint keeps it.
base::Error unusableBody(base::Error error, const Connection& connection, const Asked& asked,
                         const httplib::Response& response);

// The same error with a hint naming the server, the request and its status, and the next
// step, for a status the request cannot succeed with. An error that has a hint keeps it.
base::Error refusedStatus(base::Error error, const Connection& connection, const Asked& asked,
                          const httplib::Response& response);

}  // namespace qel::corvan
