// Signals on Windows: there are none to pass on; a child's end is reported by its status,
// and console Ctrl-C is ignored by the tool only while git runs.
#include "platform/platform.hpp"

namespace qel::platform {

void installSignalHandling() {}

void endBySignal(int signal) { exitProcess(128 + signal); }

}  // namespace qel::platform
