// The one place that maps a command's scope to "plain git" or "the server's policy".
#include "flows/scope_triage.hpp"

#include "log/log.hpp"

namespace qel::flows {

const std::vector<std::string>* whyPlainGit(repository::Scope scope, const PlainGitWords& words) {
  switch (scope) {
    case repository::Scope::LocalRepository: return &words.localRepository;
    case repository::Scope::NoRemote: return &words.noRemote;
    case repository::Scope::OffServer: return &words.offServer;
    case repository::Scope::OnServer: break;
  }
  return nullptr;
}

bool staysPlainGit(repository::Scope scope, const PlainGitWords& words) {
  const std::vector<std::string>* why = whyPlainGit(scope, words);
  if (why == nullptr) return false;
  for (const std::string& line : *why) log::debug(line);
  return true;
}

}  // namespace qel::flows
