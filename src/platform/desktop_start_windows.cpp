// Whether the desktop shell started the program (a double click): the one start whose
// console vanishes, with every message on it, the moment the program ends.
#include "platform/platform.hpp"
#include "platform/windows_support.hpp"

namespace qel::platform {
namespace {

// The layout the system fills for ProcessBasicInformation (class 0); written out here
// because the import library's header names the parent's field differently across versions.
struct BasicInformation {
  LONG_PTR exitStatus;
  PVOID environmentBlock;
  ULONG_PTR affinityMask;
  LONG_PTR basePriority;
  ULONG_PTR processId;
  ULONG_PTR parentProcessId;
};

using QueryInformationProcess = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);

// An editor, a build tool or a graphical git client starting the program without a
// console of its own also leaves it alone on a console (or on none): only the parent
// tells a double click apart.
bool aloneOnConsole() {
  DWORD list[2];
  return ::GetConsoleProcessList(list, 2) == 1;
}

DWORD parentProcessId() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return 0;
  FARPROC address = ::GetProcAddress(ntdll, "NtQueryInformationProcess");
  if (address == nullptr) return 0;
  auto query = reinterpret_cast<QueryInformationProcess>(reinterpret_cast<void (*)()>(address));
  BasicInformation info{};
  if (query(::GetCurrentProcess(), 0, &info, sizeof info, nullptr) != 0) return 0;
  return static_cast<DWORD>(info.parentProcessId);
}

ULONGLONG creationTime(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

bool isShellName(std::wstring path) {
  const size_t slash = path.find_last_of(L"\\/");
  if (slash != std::wstring::npos) path.erase(0, slash + 1);
  return ::CompareStringOrdinal(path.c_str(), -1, L"explorer.exe", -1, TRUE) == CSTR_EQUAL;
}

// The parent's id outlives the parent: a process started after us under that id is no
// parent of ours.
bool parentIsShell() {
  const DWORD parent = parentProcessId();
  if (parent == 0) return false;
  win::UniqueHandle handle(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, parent));
  if (!handle.valid()) return false;
  if (creationTime(handle.get()) > creationTime(::GetCurrentProcess())) return false;
  std::wstring image(32768, L'\0');
  DWORD size = static_cast<DWORD>(image.size());
  if (!::QueryFullProcessImageNameW(handle.get(), 0, image.data(), &size)) return false;
  image.resize(size);
  return isShellName(image);
}

}  // namespace

bool startedFromDesktop() { return aloneOnConsole() && parentIsShell(); }

}  // namespace qel::platform
