// Putting the user's bin folder first on the machine-level search path on Windows, by a
// PowerShell script (it needs administrator rights; PowerShell reports their absence).
#include "platform/platform.hpp"

namespace qel::platform {
namespace {

// The profile folder comes from the system's special-folder lookup, not from the
// environment, and only the machine-level value is changed.
constexpr std::string_view kScript =
    "$ErrorActionPreference = 'Stop'\r\n"
    "$profileDir = [Environment]::GetFolderPath([Environment+SpecialFolder]::UserProfile)\r\n"
    "$entry = Join-Path $profileDir 'bin'\r\n"
    "$old = [Environment]::GetEnvironmentVariable('Path', [EnvironmentVariableTarget]::Machine)\r\n"
    "[Environment]::SetEnvironmentVariable('Path', \"$entry;$old\", [EnvironmentVariableTarget]::Machine)\r\n";

}  // namespace

Status canInsertHomeBinPath() {
  if (lookPath("powershell")) return base::ok();
  return base::fail("powershell.exe was not found on the search path");
}

Result<SearchPathChange> insertHomeBinPath(const std::string& homeBin) {
  TRY_ASSIGN(TempFile script, TempFile::create(tempDir(), "*.ps1"));
  // A script that did not reach the disk must not run half-written.
  TRY(script.write(kScript));
  TRY(script.close());
  ProcessDescription spec;
  spec.program = "powershell.exe";
  spec.args = {"-ExecutionPolicy", "Bypass", "-File", script.path()};
  spec.out = standardOutput();
  spec.err = standardError();
  // The script file goes when `script` does, whatever the outcome.
  if (auto ran = runProcess(spec); !ran) {
    return base::fail(ran.error().wrap("setting the machine's Path with PowerShell (it needs administrator rights)"));
  }
  // The script finds the same folder itself, as the system knows it.
  return SearchPathChange{"the machine's Path (" + homeBin + " first)",
                          "in programs started from now on (open a new cmd.exe or terminal)"};
}

}  // namespace qel::platform
