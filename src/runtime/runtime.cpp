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

std::string hookName(std::string_view argv0) {
  std::string name = platform::baseName(std::string(argv0));
  constexpr std::string_view exe = ".exe";
  if (name.size() > exe.size() && name.ends_with(exe)) name.resize(name.size() - exe.size());
  return name;
}

namespace {

// git runs a hook by its path in the hooks folder; only a folder the tool made for the push
// it started is named by the variable.
bool startedAsPushHook(std::string_view argv0) {
  auto folder = platform::getEnv(kPushHooksVariable);
  if (!folder || folder->empty()) return false;
  const std::string started = platform::dirName(std::string(argv0));
  return !started.empty() && platform::sameFile(started, *folder);
}

}  // namespace

base::Status detect(std::string_view argv0) {
  auto path = platform::executablePath();
  std::string name = normalizeStartName(argv0);
  if (!path) {
    // Without its own path the process cannot tell where it runs from; it must not go on.
    return base::fail(fmt::format("cannot determine the running executable: {}", path.error().message()));
  }
  auto kind = kindForName(name);
  if (!kind && startedAsPushHook(argv0)) {
    g_binary = ExecuteBinary{KindPushHook, *path, hookName(argv0)};
    g_runtime.Command = &g_binary;
    return base::ok();
  }
  if (!kind) {
    return base::fail(fmt::format("unknown command: {}, {}\nqel answers to the start names {}, {}, {} and {}*", name,
                                  *path, platform::exeName("qel"), platform::exeName("git"),
                                  platform::exeName("git-credential-qel"), kInstallerPrefix));
  }
  g_binary = ExecuteBinary{*kind, *path, {}};
  g_runtime.Command = &g_binary;
  return base::ok();
}

const Runtime& current() {
  if (g_runtime.Command == nullptr) std::abort();
  return g_runtime;
}

}  // namespace qel::runtime
