// Child processes on Windows: started directly with CreateProcessW (never through a
// shell), with exactly three inheritable handles, and their pipes fed and drained by
// one thread each so that no child can block on a full pipe.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "platform/platform.hpp"
#include "platform/windows_support.hpp"

namespace qel::platform {
namespace {

using win::UniqueHandle;

constexpr DWORD kChunk = 65536;

// Quotes one argument so that the child's command-line parser (CommandLineToArgvW and
// the C runtime's) gives back exactly the same text.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  for (auto it = arg.begin();; ++it) {
    size_t backslashes = 0;
    while (it != arg.end() && *it == L'\\') {
      ++it;
      ++backslashes;
    }
    if (it == arg.end()) {
      line.append(backslashes * 2, L'\\');  // the closing quote must stay a quote
      break;
    }
    if (*it == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
      line += L'"';
    } else {
      line.append(backslashes, L'\\');
      line += *it;
    }
  }
  line += L'"';
}

std::wstring commandLine(const std::string& program, const std::vector<std::string>& args) {
  std::wstring line;
  appendQuoted(line, win::widen(program));
  for (const auto& arg : args) {
    line += L' ';
    appendQuoted(line, win::widen(arg));
  }
  return line;
}

bool isBatchFile(const std::string& path) {
  std::string lower = path;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  auto endsWith = [&](std::string_view ext) {
    return lower.size() >= ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0;
  };
  return endsWith(".bat") || endsWith(".cmd");
}

// A batch file's arguments are read again by cmd.exe, whose own rules no quoting can
// satisfy for every text; arguments that cmd would treat as syntax are refused.
std::optional<std::string> unsafeBatchArgument(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (arg.find_first_of("\"%!^&|<>()\r\n") != std::string::npos) return arg;
  }
  return std::nullopt;
}

// The environment block CreateProcessW takes: NAME=value entries, each ended by a zero,
// and one more zero at the end.
std::wstring environmentBlock(const std::vector<std::string>& env) {
  std::vector<std::string> entries = dedupeEnvironment(env);
  // Without SYSTEMROOT many programs (among them the network parts of git) fail.
  bool hasRoot = false;
  for (const auto& e : entries) {
    size_t eq = e.find('=', 1);
    if (eq != std::string::npos && envNamesEqual(e.substr(0, eq), "SYSTEMROOT")) hasRoot = true;
  }
  if (!hasRoot) {
    if (auto root = getEnv("SYSTEMROOT")) entries.push_back("SYSTEMROOT=" + *root);
  }
  std::wstring block;
  for (const auto& e : entries) {
    if (e.find('\0') != std::string::npos) continue;
    block += win::widen(e);
    block += L'\0';
  }
  if (block.empty()) block += L'\0';
  block += L'\0';
  return block;
}

// How the parent talks to one of the child's standard streams: the child's end is an
// inheritable handle of its own (a duplicate, a pipe end, NUL); the parent's end, when
// there is one, is not inheritable.
struct StreamLink {
  UniqueHandle childEnd;
  UniqueHandle parentEnd;
};

Result<StreamLink> linkStream(intptr_t native, bool hasStream, bool childReads) {
  StreamLink link;
  HANDLE self = ::GetCurrentProcess();
  if (!hasStream) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    link.childEnd.reset(::CreateFileW(L"NUL", childReads ? GENERIC_READ : GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
    if (!link.childEnd.valid()) return base::fail(win::systemError("open", "NUL"));
    return link;
  }
  if (native != -1) {
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(self, reinterpret_cast<HANDLE>(native), self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
      return base::fail(win::systemError("DuplicateHandle", ""));
    }
    link.childEnd.reset(copy);
    return link;
  }
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, nullptr, 0)) return base::fail(win::systemError("pipe", ""));
  UniqueHandle r(readEnd), w(writeEnd);
  link.childEnd = childReads ? std::move(r) : std::move(w);
  link.parentEnd = childReads ? std::move(w) : std::move(r);
  if (!::SetHandleInformation(link.childEnd.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    return base::fail(win::systemError("SetHandleInformation", ""));
  }
  return link;
}

// Lets the child inherit these handles and no other, whatever else is inheritable.
class HandleList {
 public:
  explicit HandleList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}
  ~HandleList() {
    if (ready_) ::DeleteProcThreadAttributeList(list());
  }
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;

  Status prepare() {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    if (!::InitializeProcThreadAttributeList(list(), 1, 0, &size)) {
      return base::fail(win::systemError("InitializeProcThreadAttributeList", ""));
    }
    ready_ = true;
    if (!::UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                     handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return base::fail(win::systemError("UpdateProcThreadAttribute", ""));
    }
    return base::ok();
  }
  LPPROC_THREAD_ATTRIBUTE_LIST list() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()); }

 private:
  std::vector<HANDLE> handles_;
  std::vector<unsigned char> storage_;
  bool ready_ = false;
};

void drain(UniqueHandle pipe, OutputStream* sink, std::mutex* sinkLock) {
  std::string buffer(kChunk, '\0');
  while (true) {
    DWORD n = 0;
    if (!::ReadFile(pipe.get(), buffer.data(), kChunk, &n, nullptr) || n == 0) return;  // broken pipe: the end
    std::lock_guard<std::mutex> hold(*sinkLock);
    sink->write(std::string_view(buffer.data(), n));
    // A full stream takes no more: closing our end breaks the child's pipe.
    if (sink->full()) return;
  }
}

void feed(UniqueHandle pipe, InputStream* source) {
  std::string buffer(kChunk, '\0');
  while (true) {
    size_t n = source->read(buffer.data(), buffer.size());
    if (n == 0) return;  // closing our end gives the child end-of-file
    // A child that stopped reading breaks the pipe; the rest of the input is dropped.
    if (!win::writeAll(pipe.get(), std::string_view(buffer.data(), n))) return;
  }
}

Result<std::string> resolveProgram(const std::string& program) {
  if (program.empty()) return base::fail(Error::startFailure("exec: no command"));
  auto found = lookPath(program);
  if (found) return *found;
  if (program.find_first_of("/\\:") != std::string::npos) {
    return base::fail(Error::startFailure(fmt::format("exec: \"{}\": file does not exist", program)));
  }
  return base::fail(Error::startFailure(fmt::format("exec: \"{}\": executable file not found in %PATH%", program)));
}

// The same stream object for output and error that we must drain ourselves: one pipe, so
// that the reader sees both in the order the child wrote them.
bool sharesOnePipe(const ProcessDescription& spec) {
  return spec.out != nullptr && spec.out == spec.err && spec.out->nativeHandle() == -1;
}

Status waitChild(HANDLE process) {
  // While the child runs, console Ctrl-C is the child's to decide about.
  ::SetConsoleCtrlHandler(nullptr, TRUE);
  ::WaitForSingleObject(process, INFINITE);
  ::SetConsoleCtrlHandler(nullptr, FALSE);
  DWORD code = 0;
  if (!::GetExitCodeProcess(process, &code)) return base::fail(Error::exitUnknown(win::systemError("wait", "").message()));
  if (code == 0) return base::ok();
  // The same 32 bits the child ended with, so that the tool can end with them too.
  return base::fail(Error::exitStatus(static_cast<int>(code)));
}

// The program to start, once it is known to exist and its arguments and folder suit it.
Result<std::string> startablePath(const ProcessDescription& spec) {
  TRY_ASSIGN(std::string path, resolveProgram(spec.program));
  if (isBatchFile(path)) {
    if (auto bad = unsafeBatchArgument(spec.args)) {
      return base::fail(Error::startFailure(fmt::format("exec: argument unsafe for a batch file: {}", *bad)));
    }
  }
  if (!spec.workdir.empty() && !isDirectory(spec.workdir)) {
    return base::fail(Error::startFailure(win::systemError("chdir", spec.workdir, ERROR_DIRECTORY).message()));
  }
  return path;
}

// The three standard streams of one child.
struct ChildStreams {
  StreamLink in;
  StreamLink out;
  StreamLink err;

  // The child holds its ends now; ours must go, or the drains would never see the end.
  void closeChildEnds() {
    in.childEnd.reset();
    out.childEnd.reset();
    err.childEnd.reset();
  }
};

Result<StreamLink> linkStandardStream(const std::shared_ptr<OutputStream>& stream) {
  auto link = linkStream(stream ? stream->nativeHandle() : -1, stream != nullptr, false);
  if (!link) return base::fail(Error::startFailure(link.error().message()));
  return link;
}

// A second inheritable handle for the pipe that output and error share.
Result<StreamLink> shareOutputPipe(const StreamLink& out) {
  HANDLE self = ::GetCurrentProcess(), copy = nullptr;
  if (!::DuplicateHandle(self, out.childEnd.get(), self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
    return base::fail(Error::startFailure(win::systemError("DuplicateHandle", "").message()));
  }
  StreamLink err;
  err.childEnd.reset(copy);
  return err;
}

Result<ChildStreams> linkStreams(const ProcessDescription& spec) {
  ChildStreams streams;
  auto in = linkStream(spec.in ? spec.in->nativeHandle() : -1, spec.in != nullptr, true);
  if (!in) return base::fail(Error::startFailure(in.error().message()));
  streams.in = std::move(*in);
  TRY_ASSIGN(streams.out, linkStandardStream(spec.out));
  if (sharesOnePipe(spec)) {
    TRY_ASSIGN(streams.err, shareOutputPipe(streams.out));
  } else {
    TRY_ASSIGN(streams.err, linkStandardStream(spec.err));
  }
  return streams;
}

// A started child: its process, and the job it runs in when it has a deadline.
struct StartedChild {
  UniqueHandle process;
  UniqueHandle job;
};

Result<UniqueHandle> jobForDeadline(const ProcessDescription& spec) {
  UniqueHandle job;
  if (!spec.deadline) return job;
  job.reset(::CreateJobObjectW(nullptr, nullptr));
  if (!job.valid()) return base::fail(Error::startFailure(win::systemError("CreateJobObject", "").message()));
  return job;
}

Result<StartedChild> startChild(const ProcessDescription& spec, const std::string& path, const ChildStreams& streams) {
  HandleList inherited({streams.in.childEnd.get(), streams.out.childEnd.get(), streams.err.childEnd.get()});
  if (auto ready = inherited.prepare(); !ready) return base::fail(Error::startFailure(ready.error().message()));
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = streams.in.childEnd.get();
  startup.StartupInfo.hStdOutput = streams.out.childEnd.get();
  startup.StartupInfo.hStdError = streams.err.childEnd.get();
  startup.lpAttributeList = inherited.list();

  std::wstring application = win::widen(path);
  std::wstring line = commandLine(spec.program, spec.args);
  std::wstring env = spec.env ? environmentBlock(*spec.env) : std::wstring();
  std::wstring dir = win::widen(spec.workdir);
  StartedChild child;
  // A child with a deadline runs in a job, so that killing the job ends its helpers too;
  // it starts suspended so that it cannot start a helper before it is in the job.
  TRY_ASSIGN(child.job, jobForDeadline(spec));
  PROCESS_INFORMATION info{};
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | (spec.deadline ? CREATE_SUSPENDED : 0);
  if (!::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                        spec.env ? env.data() : nullptr, dir.empty() ? nullptr : dir.c_str(), &startup.StartupInfo,
                        &info)) {
    return base::fail(Error::startFailure(win::systemError("CreateProcess", path).message()));
  }
  child.process.reset(info.hProcess);
  UniqueHandle thread(info.hThread);
  if (spec.deadline) {
    ::AssignProcessToJobObject(child.job.get(), child.process.get());
    ::ResumeThread(thread.get());
  }
  return child;
}

// Kills the child's job once the deadline has passed while it still runs; returns
// whether it did.
bool killAtDeadline(const StartedChild& child, std::chrono::milliseconds deadline) {
  DWORD wait = static_cast<DWORD>(std::max<long long>(0, deadline.count()));
  if (::WaitForSingleObject(child.process.get(), wait) != WAIT_TIMEOUT) return false;
  ::TerminateJobObject(child.job.get(), 1);
  return true;
}

// Feeds and drains the child's pipes until it has closed them, killing it at its
// deadline; returns whether the deadline ended it.
bool pumpUntilClosed(const ProcessDescription& spec, ChildStreams& streams, const StartedChild& child) {
  // One lock for both sinks: the two streams may well be one object.
  std::mutex sinkLock;
  std::vector<std::thread> workers;
  if (streams.out.parentEnd.valid()) {
    workers.emplace_back(drain, std::move(streams.out.parentEnd), spec.out.get(), &sinkLock);
  }
  if (streams.err.parentEnd.valid()) {
    workers.emplace_back(drain, std::move(streams.err.parentEnd), spec.err.get(), &sinkLock);
  }
  if (streams.in.parentEnd.valid()) workers.emplace_back(feed, std::move(streams.in.parentEnd), spec.in.get());
  std::atomic<bool> timedOut{false};
  std::thread watcher;
  if (spec.deadline) watcher = std::thread([&] { timedOut = killAtDeadline(child, *spec.deadline); });
  for (auto& worker : workers) worker.join();
  if (watcher.joinable()) watcher.join();
  return timedOut;
}

}  // namespace

Status runProcess(const ProcessDescription& spec) {
  TRY_ASSIGN(std::string path, startablePath(spec));
  TRY_ASSIGN(ChildStreams streams, linkStreams(spec));
  TRY_ASSIGN(StartedChild child, startChild(spec, path, streams));
  streams.closeChildEnds();
  bool timedOut = pumpUntilClosed(spec, streams, child);
  Status ended = waitChild(child.process.get());
  if (timedOut) return base::fail(Error(ErrDeadlinePassed));
  return ended;
}

// No exec on Windows: the child runs and the tool ends with its status.
Status execProcess(const ProcessDescription& spec) { return endAsChildEnded(runProcess(spec)); }

}  // namespace qel::platform
