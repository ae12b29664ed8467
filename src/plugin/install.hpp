// Installing a plugin by cloning its git repository into the plugin root.
#pragma once

#include <string>

#include "base/error.hpp"
#include "git/url.hpp"

namespace qel::git {
class Runner;
}
namespace qel::repository {
class UrlRemoter;
}

namespace qel::plugin {

// A plugin is one folder directly under the plugin root, and one line of a repository's
// list of enabled plugins: a name that is a path, that names the root or its parent, or
// that holds a control character (a line feed would make two names of one) is refused.
base::Status CheckName(const std::string& name);

// True when the text ends with ".git".
bool isGitUrl(const std::string& uri);

// Clones the repository at uri into the plugin root under name, or under the repository's
// own name when name is empty. Nothing is cloned over an existing entry.
base::Status Add(const git::Runner& runner, const std::string& uri, const std::string& name);

// Runs git clone of the URL into dest, with git's output on the terminal; through the
// tool's credential helper when the remote is on a configured server.
base::Status installGitPlugin(const git::Runner& runner, const git::Url& url, repository::UrlRemoter& remote,
                              const std::string& dest);

}  // namespace qel::plugin
