// Deciding, from git's configuration files alone, that no remote of the repository can be
// on a configured server, so that a plain pass-through needs no git process to ask.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "git/config_file_texts.hpp"

namespace qel::git {

// True only when the files git would read prove it: the repository is found where git
// finds it by the plain rules (a ".git" folder in the current folder or above it), and no
// configuration file git reads (system, global, the repository's own and its worktree
// file) names any of the hosts, includes another file or rewrites URLs, and no remote URL
// there is written in a form whose meaning needs git's own parser (quotes, escapes). Any
// doubt, including anything in the environment or on the platform that changes where git
// looks, answers false and leaves the question to git.
bool provablyOffServers(const std::vector<std::string>& hosts, const std::string& gitPath);

// The same answer from files already laid out (and perhaps already read) for the pass-through.
bool provablyOffServers(const std::vector<std::string>& hosts, ConfigTexts& files);

// The text test of one configuration file: false when the text could make a remote name a
// host (or when its meaning is not plain to see).
bool configTextProvesOff(std::string_view text, const std::vector<std::string>& hosts);

}  // namespace qel::git
