// Finding a program on the tool's search path on POSIX systems.
#include "platform/platform.hpp"

namespace qel::platform {

std::optional<std::string> lookPath(std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::string program = exeName(name);
  if (program.find('/') != std::string::npos) {
    if (isExecutable(program)) return program;
    return std::nullopt;
  }
  for (const auto& entry : searchPathList()) {
    // Empty and relative entries would make the result depend on the current folder: a
    // repository could then plant a "git" of its own. Only absolute folders are searched.
    if (entry.empty() || entry[0] != '/') continue;
    std::string candidate = joinPath(entry, program);
    if (isExecutable(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace qel::platform
