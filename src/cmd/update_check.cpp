// The release checks around commands. The version cache and the release lookup are not
// built yet: both checks do nothing, so no command is ever refused or delayed by them.
#include "cmd/cmd.hpp"

namespace qel::cmd {

base::Status preRunCheckUpdate(Input&, cli::Context&) { return base::ok(); }

void postRunCheckUpdate(Input&, cli::Context&) {}

}  // namespace qel::cmd
