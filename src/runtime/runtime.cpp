#include "runtime/runtime.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "platform/platform.hpp"

namespace qel::runtime {
namespace {

ExecuteBinary g_binary;
Runtime g_runtime;

}  // namespace

std::string normalizeStartName(std::string_view argv0) {
  size_t cut = argv0.find_last_of(platform::kPathSeparators);
  std::string name(cut == std::string_view::npos ? argv0 : argv0.substr(cut + 1));
  constexpr std::string_view exe = ".exe";
  if (name.size() >= exe.size() && name.compare(name.size() - exe.size(), exe.size(), exe) == 0) {
    name.resize(name.size() - exe.size());
  }
  return platform::exeName(name);
}

std::optional<TypeKind> kindForName(std::string_view normalized) {
  if (normalized == platform::exeName("qel")) return KindQel;
  if (normalized == platform::exeName("git")) return KindGit;
  if (normalized == platform::exeName("git-credential-qel")) return KindCredential;
  // Administrators hand the installer out under names of their own (qel-installer-alice)
  // and browsers number a second download (qel-installer (1).exe).
  if (normalized.substr(0, kInstallerPrefix.size()) == kInstallerPrefix) return KindInstaller;
  return std::nullopt;
}

base::Status detect(std::string_view argv0) {
  auto path = platform::executablePath();
  std::string name = normalizeStartName(argv0);
  if (!path) {
    // Without its own path the process cannot tell where it runs from; it must not go on.
    return base::fail(fmt::format("cannot determine the running executable: {}", path.error().message()));
  }
  auto kind = kindForName(name);
  if (!kind) {
    return base::fail(fmt::format("unknown command: {}, {}\nqel answers to the start names {}, {}, {} and {}*", name,
                                  *path, platform::exeName("qel"), platform::exeName("git"),
                                  platform::exeName("git-credential-qel"), kInstallerPrefix));
  }
  g_binary = ExecuteBinary{*kind, *path};
  g_runtime.Command = &g_binary;
  return base::ok();
}

const Runtime& current() {
  if (g_runtime.Command == nullptr) std::abort();
  return g_runtime;
}

}  // namespace qel::runtime
