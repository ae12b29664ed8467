// Process ids on Windows.
#include "platform/platform.hpp"
#include "platform/windows_support.hpp"

namespace qel::platform {

int64_t processId() { return static_cast<int64_t>(::GetCurrentProcessId()); }

bool processExists(int64_t pid) {
  if (pid <= 0 || pid > static_cast<int64_t>(MAXDWORD)) return false;
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // Refused access means a process is there, one the user may not look into.
  if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  ::CloseHandle(process);
  return running;
}

bool stopParentProcess() { return false; }

}  // namespace qel::platform
