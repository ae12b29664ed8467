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

Status insertHomeBinPath(const std::string& homeBin) {
  (void)homeBin;  // the script finds the same folder itself, as the system knows it
  TRY_ASSIGN(TempFile script, TempFile::create(tempDir(), "*.ps1"));
  // A script that did not reach the disk must not run half-written.
  TRY(script.write(kScript));
  TRY(script.close());
  ProcessDescription spec;
  spec.program = "powershell.exe";
  spec.args = {"-ExecutionPolicy", "Bypass", "-File", script.path()};
  spec.out = standardOutput();
  spec.err = standardError();
  return runProcess(spec);  // the script file goes when `script` does, whatever the outcome
}

}  // namespace qel::platform
