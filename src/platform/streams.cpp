// The tool's own three standard streams as one value.
#include "platform/platform.hpp"

namespace qel::platform {

Streams Streams::standard() { return Streams{standardInput(), standardOutput(), standardError()}; }

}  // namespace qel::platform
