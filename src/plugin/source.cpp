// Reaching a plugin's source from its clone.
#include "plugin/source.hpp"

#include "git/url.hpp"

namespace qel::plugin {

// A failed origin lookup is not returned as an error but falls through to plain git. Cloning keeps
// the sub-command word out of the runner's own base command.
base::Result<process::Command> SourceCommand(const git::Runner& plugins, const std::string& sub) {
  auto origin = plugins.GetRepoUrl("origin");
  if (origin && git::ConfiguredServerOf(plugins.Config.Remotes, origin->Raw) != nullptr) {
    return plugins.RoutedCommand(sub, origin->Protocol);
  }
  process::Command plain = plugins.base().Clone();
  plain.WithSubName(sub);
  return plain;
}

}  // namespace qel::plugin
