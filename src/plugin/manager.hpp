// Discovery of the installed plugins under the plugin root, afresh on every use.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "process/command.hpp"
#include "plugin/types.hpp"

namespace qel::git {
class Runner;
}

namespace qel::plugin {

class Manager {
 public:
  // The installed names in ascending byte order.
  std::vector<std::string> List() const;
  // The plugin of that name, or null.
  std::shared_ptr<Interface> Get(const std::string& name) const;
  bool Exist(const std::string& name) const;

  std::map<std::string, std::shared_ptr<Interface>> installed;
};

// Creates the plugin root when missing and classifies each of its folders; the plugins'
// hooks talk to the streams given.
base::Result<Manager> NewManager(const platform::Streams& streams = platform::Streams::standard());

// The streams the runner's git talks to, for hooks run on the same road.
platform::Streams RunnerStreams(const git::Runner& runner);

enum class PluginType { None, Binary, Script };

// A folder is a binary plugin when, in name order, the first file that decides is named
// like the folder, a script plugin when it begins with "pre-"; sub-folders never decide.
PluginType detectPluginType(const std::string& folder);

base::Status ensurePluginRootExist(const std::string& root);

}  // namespace qel::plugin
