// The personality record: which of its four roles this process plays, decided once from
// the start name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace qel::runtime {

// Views of constants rather than strings: a personality costs the start nothing to name.
using TypeKind = std::string_view;

inline constexpr TypeKind KindQel = "qel";
inline constexpr TypeKind KindGit = "git";
inline constexpr TypeKind KindInstaller = "installer";
inline constexpr TypeKind KindCredential = "git-credential-qel";
// A hook git runs during a push the tool started: the start name is a hook's name in the
// folder the variable below names.
inline constexpr TypeKind KindPushHook = "push-hook";

// The hooks folder of a push the tool started, in the environment of that git.
inline constexpr std::string_view kPushHooksVariable = "QEL_PUSH_HOOKS";

struct ExecuteBinary {
  TypeKind Kind;
  std::string Path;  // the running executable as the system reports it
  std::string Hook;  // for a push hook, the hook's name
};

struct Runtime {
  const ExecuteBinary* Command = nullptr;
};

// The start name's last path element with a lower-case ".exe" removed and the platform's
// executable suffix put back: "qel" and "qel.exe" both give the platform's qel name, while
// "qel.EXE" keeps its spelling.
std::string normalizeStartName(std::string_view argv0);

// Every start name that begins with this is the installer's.
inline constexpr std::string_view kInstallerPrefix = "qel-installer";

// The personality for a normalised name; letter case counts. The tool's, git's and the
// credential helper's names are matched whole; the installer's by its beginning.
std::optional<TypeKind> kindForName(std::string_view normalized);

// Writes the record once, or returns the "unknown command" failure (or the failure to find
// the running executable), which the entry turns into a fatal line.
base::Status detect(std::string_view argv0);

// The hook a push-hook process stands for: its start name without the folder and ".exe".
std::string hookName(std::string_view argv0);

// The record written by detect(). Reading it before detect() is a programming error.
const Runtime& current();

}  // namespace qel::runtime
