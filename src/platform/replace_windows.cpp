// Putting a new file in the place of another on Windows. A running program's file can be
// renamed but not replaced, so it is moved aside for the moment of the swap and moved back
// on every way out that the process still controls.
#include "platform/platform.hpp"
#include "platform/running_program.hpp"
#include "platform/windows_support.hpp"

namespace qel::platform {
namespace {

// Held while the target is out of its place. A console's interrupt, close, logoff or
// shutdown ends the process once its handlers return; this one returns only when the swap
// is over, so that the process never ends with nothing at the target.
SRWLOCK gSwap = SRWLOCK_INIT;

BOOL WINAPI waitForSwap(DWORD /*event*/) {
  ::AcquireSRWLockExclusive(&gSwap);
  ::ReleaseSRWLockExclusive(&gSwap);
  return FALSE;
}

// Moves target aside, the replacement in, and target back when that fails.
Status swapThroughAside(const std::string& replacement, const std::string& target, const std::string& aside) {
  const std::wstring from = win::filePath(replacement), to = win::filePath(target), side = win::filePath(aside);
  if (!::MoveFileExW(to.c_str(), side.c_str(), MOVEFILE_WRITE_THROUGH)) {
    return base::fail(win::systemError("rename", target + " " + aside));
  }
  if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return base::ok();
  const DWORD err = ::GetLastError();
  ::MoveFileExW(side.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
  return base::fail(win::systemError("rename", replacement + " " + target, err));
}

}  // namespace

bool runningProgramReplaceable() { return false; }

Status renameAsideAndReplace(const std::string& replacement, const std::string& target, const std::string& aside) {
  ::SetConsoleCtrlHandler(waitForSwap, TRUE);
  ::AcquireSRWLockExclusive(&gSwap);
  Status swapped = swapThroughAside(replacement, target, aside);
  ::ReleaseSRWLockExclusive(&gSwap);
  ::SetConsoleCtrlHandler(waitForSwap, FALSE);
  return swapped;
}

Status replaceFile(const std::string& replacement, const std::string& target, const std::string& aside) {
  if (::MoveFileExW(win::filePath(replacement).c_str(), win::filePath(target).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return base::ok();
  }
  const DWORD err = ::GetLastError();
  if (err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION) {
    return base::fail(win::systemError("rename", replacement + " " + target, err));
  }
  Status swapped = renameAsideAndReplace(replacement, target, aside);
  // Removable only once no process runs from it any more.
  if (swapped) ::DeleteFileW(win::filePath(aside).c_str());
  return swapped;
}

}  // namespace qel::platform
