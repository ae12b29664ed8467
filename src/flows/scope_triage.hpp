// The triage every flow makes first: whether its command goes to a configured server or
// stays plain git, and what the flow says for each reason it stays plain git.
#pragma once

#include <string>
#include <vector>

#include "repository/repository.hpp"

namespace qel::flows {

// A flow's words for each reason its command stays plain git (lines to log, or the one
// reason a report gives); an empty list says nothing.
struct PlainGitWords {
  std::vector<std::string> localRepository;
  std::vector<std::string> noRemote;
  std::vector<std::string> offServer;
};

// The words for why the command stays plain git; null when its remote is on a configured
// server and the flow goes on to the server's policy.
const std::vector<std::string>* whyPlainGit(repository::Scope scope, const PlainGitWords& words);

// True when the command stays plain git, after logging the words for the reason at debug
// level.
bool staysPlainGit(repository::Scope scope, const PlainGitWords& words);

}  // namespace qel::flows
