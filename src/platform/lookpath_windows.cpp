// Finding a program on the tool's search path on Windows, where a name may leave out its
// extension (PATHEXT).
#include "platform/platform.hpp"
#include "platform/windows_support.hpp"

namespace qel::platform {
namespace {

std::optional<std::string> findProgram(const std::string& path) {
  if (win::hasProgramExtension(path) && isRegularFile(path)) return path;
  for (const auto& ext : win::programExtensions()) {
    std::string candidate = path + ext;
    if (isRegularFile(candidate)) return candidate;
  }
  return std::nullopt;
}

bool isAbsolute(std::string_view path) {
  return (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
         (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/'));
}

}  // namespace

std::optional<std::string> lookPath(std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::string program(name);
  if (program.find_first_of("/\\:") != std::string::npos) return findProgram(program);
  // Unlike the system's own search, the current folder is not searched, nor are relative
  // entries: a repository could otherwise plant a "git.exe" of its own.
  for (std::string entry : searchPathList()) {
    if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') entry = entry.substr(1, entry.size() - 2);
    if (entry.empty() || !isAbsolute(entry)) continue;
    if (auto found = findProgram(joinPath(entry, program))) return found;
  }
  return std::nullopt;
}

}  // namespace qel::platform
