// The operating-system layer: every call to the system goes through here. The POSIX
// implementation is in *_posix.cpp, the Windows one in *_windows.cpp.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace qel::platform {

using base::Error;
using base::Result;
using base::Status;

// ---- Names that differ between systems -------------------------------------------
#ifdef _WIN32
inline constexpr std::string_view kExeSuffix = ".exe";
inline constexpr std::string_view kPathVariable = "Path";
inline constexpr char kPathListSeparator = ';';
inline constexpr char kPathSeparator = '\\';
inline constexpr std::string_view kHomeVariable = "USERPROFILE";
inline constexpr std::string_view kPathSeparators = "\\/";
inline constexpr std::string_view kPathMarks = "\\/:";
inline constexpr bool kWindowsShells = true;
inline constexpr bool kGitConfigFilesKnown = false;
// git for Windows runs a script hook through its own shell, and waits for a hook through
// handles that a parent stopped from the hook would leave behind.
inline constexpr bool kHooksRunAsGitsChildren = false;
#else
inline constexpr std::string_view kExeSuffix = "";
inline constexpr std::string_view kPathVariable = "PATH";
inline constexpr char kPathListSeparator = ':';
inline constexpr char kPathSeparator = '/';
inline constexpr std::string_view kHomeVariable = "HOME";
inline constexpr std::string_view kPathSeparators = "/";
inline constexpr std::string_view kPathMarks = "/";
inline constexpr bool kWindowsShells = false;
inline constexpr bool kGitConfigFilesKnown = true;
// A hook is git's child: the tool can stand in for a script hook by running it, and a hook
// can stop the git that runs it.
inline constexpr bool kHooksRunAsGitsChildren = true;
#endif
// kPathSeparators: every character that separates a path's elements.
// kPathMarks: every character that makes a name a path rather than one folder entry's name
// (on Windows also a drive's colon).
// kWindowsShells: whether the command lines the user is told to type are for cmd and
// PowerShell rather than a POSIX shell.
// kGitConfigFilesKnown: whether every file git reads its settings from can be named without
// asking git (the system file, the home folder's, the repository's); git for Windows also
// reads files beside its own installation.

// "git" -> "git" here, "git.exe" on Windows.
std::string exeName(std::string_view base);

// ---- Process facts ----------------------------------------------------------------
// Full path of the running executable as the system reports it.
Result<std::string> executablePath();
// True when the Windows desktop shell started the process (alone on its console, and its
// parent is the shell); never for a program started by another program, console or none.
bool startedFromDesktop();
// Ends the process at once with the status, flushing the C streams and removing the
// temporary files still open.
[[noreturn]] void exitProcess(int status);
// Sets up, once at the start, how the tool meets signals: while a child runs, SIGINT and
// SIGQUIT are left to the child and SIGTERM and SIGHUP are passed on to it; otherwise each
// ends the tool by that signal after removing its temporary files and restoring the
// terminal. Once the child has ended, a SIGTERM or SIGHUP received meanwhile, or a SIGINT
// or SIGQUIT that killed the child, ends the tool the same way: runProcess does not
// return, so no later step (such as handing over to git) runs. A signal the caller
// ignores stays ignored. Nothing on Windows.
void installSignalHandling();
// Ends the process as killed by the signal (on Windows: with status 128 + signal), after
// the same clean-up.
[[noreturn]] void endBySignal(int signal);

// The running process's id.
int64_t processId();
// False only when no process of that id exists (another user's counts as existing), so
// that a file named after its owning process is never taken for abandoned while it lives.
bool processExists(int64_t pid);
// Ends the process that started this one at once, without a word from it: a hook stops the
// git that runs it before git sends anything. Only where kHooksRunAsGitsChildren.
bool stopParentProcess();

// ---- Environment --------------------------------------------------------------------
// Names are compared without regard to letter case on Windows.
std::optional<std::string> getEnv(std::string_view name);
// A duration given in seconds (fractions allowed) by an environment variable: the fallback
// when it is unset, empty, not a number, not above zero or above a day.
std::chrono::milliseconds secondsFromEnv(std::string_view name, std::chrono::milliseconds fallback);
// The whole environment as NAME=value entries.
std::vector<std::string> environment();
void setEnv(std::string_view name, std::string_view value);
void unsetEnv(std::string_view name);
bool envNamesEqual(std::string_view a, std::string_view b);
// The user's home folder: USERPROFILE on Windows, HOME elsewhere.
Result<std::string> homeDir();
// The entries of the search path, in order, empty ones kept.
std::vector<std::string> searchPathList();
// Looks a program name up on the search path (adding the platform suffix); a name with a
// folder is returned as it stands when it exists. Only executable files count, and empty
// or relative search-path entries are passed over, so that the result never depends on
// the current folder.
std::optional<std::string> lookPath(std::string_view name);

// ---- Paths and files ----------------------------------------------------------------
// The text in single quotes for a POSIX shell, each quote inside written as '\'', so that the
// shell takes every character literally.
std::string posixSingleQuoted(std::string_view text);
std::string joinPath(std::string_view a, std::string_view b);
// Whether a path names its file without a starting folder: rooted, or on Windows also with
// a drive letter (C:\x, C:x).
bool isAbsolutePath(std::string_view path);
std::string cleanPath(std::string_view path);
std::string dirName(std::string_view path);
std::string baseName(std::string_view path);
std::string tempDir();
std::string currentDir();

bool exists(const std::string& path);           // any kind of entry, links followed
bool isDirectory(const std::string& path);
bool isRegularFile(const std::string& path);
// A regular file with an execute bit (with a program extension on Windows).
bool isExecutable(const std::string& path);
// True when both paths name the same file (device and inode, or file index on Windows).
bool sameFile(const std::string& a, const std::string& b);
// Which file a path finally names (links followed): its device and inode, or its volume and
// file index on Windows. Asked once, it compares one file with many paths, each asked once.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> fileIdentity(const std::string& path);
Result<std::string> readFile(const std::string& path);
// Reads a file that must be a regular file of at most maxSize bytes. Anything else (a
// FIFO, a device such as /dev/zero, a folder, a larger file) is refused with an error
// naming the path, without blocking and without reading more than maxSize + 1 bytes.
Result<std::string> readRegularFile(const std::string& path, size_t maxSize);
Status writeFile(const std::string& path, std::string_view data, int mode = 0644);
Status removeFile(const std::string& path);
Status removeAll(const std::string& path);
Status renameFile(const std::string& from, const std::string& to);
Status makeDirs(const std::string& path, int mode = 0755);
Status setMode(const std::string& path, int mode);
Result<int> fileMode(const std::string& path);
// True where files carry owner, group and other permission bits (POSIX), so that a file
// can be closed to other users by its mode; Windows guards files by their access lists.
bool hasPermissionBits();
Status createSymlink(const std::string& target, const std::string& link);
Result<std::string> readSymlink(const std::string& path);
bool isSymlink(const std::string& path);
// Names of the entries of a folder (without "." and ".."), in no particular order.
Result<std::vector<std::string>> listDir(const std::string& path);

// A file created with a unique name from a pattern whose last "*" is replaced by a random
// part ("gitconfig-*", "*.ps1"). Removed when the object dies unless released.
class TempFile {
 public:
  static Result<TempFile> create(const std::string& dir, std::string_view pattern, int mode = 0600);
  // A temporary that names the same file as source (a hard link), so that keeping a copy
  // of a file never moves or rewrites it; where no link can be made, a copy of its bytes
  // with its mode.
  static Result<TempFile> linkOrCopy(const std::string& source, const std::string& dir, std::string_view pattern);
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  const std::string& path() const { return path_; }
  Status write(std::string_view data);
  // Flushes what was written to the disk.
  Status sync();
  Status close();
  // Keeps the file: the destructor no longer removes it.
  std::string release();

 private:
  friend class AtomicFile;
  TempFile(std::string path, intptr_t handle) : path_(std::move(path)), handle_(handle) {}
  static Result<TempFile> copyOf(const std::string& source, const std::string& dir, std::string_view pattern);
  std::string path_;
  intptr_t handle_ = -1;
  bool keep_ = false;
};

// A folder made with a unique name in the temporary folder ("qel-hooks-*"), removed with
// everything put in it when the object dies, and on POSIX also when a signal or an exit
// ends the process first.
class TempFolder {
 public:
  static Result<TempFolder> create(std::string_view pattern);
  TempFolder(TempFolder&& other) noexcept;
  TempFolder& operator=(TempFolder&&) = delete;
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  const std::string& path() const { return path_; }
  // An entry named name that starts program when run: a symbolic link on POSIX; on Windows a
  // hard link named name.exe, or a copy where the volume makes no links.
  Result<std::string> addProgram(const std::string& program, const std::string& name);
  // A file of the folder's own, readable by its owner alone.
  Result<std::string> addFile(const std::string& name, std::string_view data);
  // The path of an entry a child may make, removed with the folder.
  std::string reserve(const std::string& name);

 private:
  explicit TempFolder(std::string path) : path_(std::move(path)) {}
  Status track(const std::string& entry);
  std::string path_;
  std::vector<std::string> entries_;
};

// Writes a file by way of a temporary file beside it, flushed to disk and renamed over the
// target by commit(); a file never committed is removed, and the target stays as it was.
// A target that is a symbolic link is written through the link, which stays in place.
// The new file gets exactly the mode given, whatever the process's umask.
class AtomicFile {
 public:
  static Result<AtomicFile> open(const std::string& target, int mode = 0644);
  AtomicFile(AtomicFile&&) noexcept = default;
  AtomicFile& operator=(AtomicFile&&) noexcept = default;
  ~AtomicFile() = default;

  Status write(std::string_view data);
  Status commit();

 private:
  AtomicFile(std::string target, TempFile temp) : target_(std::move(target)), temp_(std::move(temp)) {}
  std::string target_;
  TempFile temp_;
  int mode_ = 0644;
};

// Writes data to path atomically with the mode.
Status writeFileAtomic(const std::string& path, std::string_view data, int mode = 0644);

// Puts the file replacement in the place of target with one rename, so that target names
// the old file or the new one at every moment. On Windows a running program cannot be
// replaced: it is renamed to aside first and moved back if the replacement cannot take its
// place, and a console interrupt or close meanwhile waits until one of the two stands at
// target. A program still running from aside stays there for the caller to remove later.
Status replaceFile(const std::string& replacement, const std::string& target, const std::string& aside);

// ---- Streams ------------------------------------------------------------------------
// An output stream a child process can write to. A stream backed by a file descriptor
// (the tool's own standard streams) is handed to the child directly, so that git still
// sees a terminal; any other stream is fed through a pipe.
class OutputStream {
 public:
  virtual ~OutputStream() = default;
  virtual void write(std::string_view data) = 0;
  // The descriptor (handle on Windows) the child may inherit, or -1.
  virtual intptr_t nativeHandle() const { return -1; }
  // True once the stream will take nothing more: the child's output to it is then no
  // longer read, and the child finds its end of the pipe closed (git stops writing).
  virtual bool full() const { return false; }
};

class InputStream {
 public:
  virtual ~InputStream() = default;
  // Reads up to size bytes; 0 at the end of the input.
  virtual size_t read(char* buffer, size_t size) = 0;
  virtual intptr_t nativeHandle() const { return -1; }
};

class BufferStream final : public OutputStream {
 public:
  void write(std::string_view data) override { data_.append(data); }
  const std::string& data() const { return data_; }
  // The text written so far, handed over whole: a child's output can be megabytes.
  std::string take() { return std::move(data_); }

 private:
  std::string data_;
};

// Keeps the first limit bytes written to it. Once a byte beyond them arrives it has
// overflowed, keeps nothing more, and is full: a child's output that long is cut off
// instead of held whole in memory.
class BoundedBufferStream final : public OutputStream {
 public:
  explicit BoundedBufferStream(size_t limit) : limit_(limit) {}
  void write(std::string_view data) override {
    const size_t room = limit_ - data_.size();
    if (data.size() > room) overflowed_ = true;
    data_.append(data.substr(0, room));
  }
  bool full() const override { return overflowed_; }
  bool overflowed() const { return overflowed_; }
  const std::string& data() const { return data_; }

 private:
  size_t limit_;
  std::string data_;
  bool overflowed_ = false;
};

class StringInput final : public InputStream {
 public:
  explicit StringInput(std::string data) : data_(std::move(data)) {}
  size_t read(char* buffer, size_t size) override;

 private:
  std::string data_;
  size_t pos_ = 0;
};

// The tool's own standard streams.
std::shared_ptr<OutputStream> standardOutput();
std::shared_ptr<OutputStream> standardError();
std::shared_ptr<InputStream> standardInput();

// The three streams a command or a child process is connected to; tests hand in their own.
struct Streams {
  std::shared_ptr<InputStream> in;
  std::shared_ptr<OutputStream> out;
  std::shared_ptr<OutputStream> err;

  // The tool's own standard streams.
  static Streams standard();
};
bool isTerminal(intptr_t handle);

// ---- Time ---------------------------------------------------------------------------
// The moment as the local time zone shows it; nothing when the system cannot say.
std::optional<std::tm> localTime(std::time_t moment);

// ---- Child processes ----------------------------------------------------------------
struct ProcessDescription {
  std::string program;                          // full path or a name looked up on the search path
  std::vector<std::string> args;                // after the program name
  std::optional<std::vector<std::string>> env;  // absent: inherit
  std::string workdir;                          // empty: current folder
  std::shared_ptr<InputStream> in;              // null: empty input
  std::shared_ptr<OutputStream> out;            // null: discarded
  std::shared_ptr<OutputStream> err;            // null: discarded; the very object given as
                                                // out (not a descriptor): both streams share
                                                // one pipe, in the order the child wrote them
  // When set, the child and everything it started are killed once it has run this long,
  // and the run fails with ErrDeadlinePassed. Such a child runs in a process group of its
  // own (on Windows a job), so that its helpers die with it; the signals the tool receives
  // meanwhile are passed on to that group.
  std::optional<std::chrono::milliseconds> deadline{};
};

// The identity of a run ended by its deadline.
extern const base::ErrorIdentity ErrDeadlinePassed;

// Starts the child, feeds and drains its streams without deadlock, and waits for it.
// Returns nothing for status 0, Error::exitStatus for another status, Error::exitUnknown
// when killed, Error::startFailure when it could not start.
Status runProcess(const ProcessDescription& spec);

// Hands the process over to the child when nothing is left to do after it: on POSIX the
// process becomes the child (exec), so its signals, status and terminal are the child's.
// Where that cannot be (Windows, streams other than the tool's own, temporary files still
// to remove) the child is run and the process ends as the child ended. Returns only when
// the child could not be started.
Status execProcess(const ProcessDescription& spec);
// Ends the process as the child's run ended: its status, or killed by its signal. A start
// failure is returned.
Status endAsChildEnded(const Status& ran);

// Removes duplicate names from an environment list, the last entry winning, keeping the
// order of the surviving entries.
std::vector<std::string> dedupeEnvironment(const std::vector<std::string>& env);

// ---- Console ------------------------------------------------------------------------
// Reads a line from the console without echo (a plain read when input is not a terminal).
Result<std::string> readPassword();

// ---- Per-user data protection ---------------------------------------------------------
// Windows: DPAPI for the current user. Elsewhere: AES-256-GCM with a per-user key kept
// in ~/.qel/key (mode 0600). The result is printable text carrying a scheme mark.
Result<std::string> protectData(std::string_view clear);
Result<std::string> unprotectData(std::string_view protectedText);
// True when the text carries a protection mark.
bool isProtected(std::string_view text);

// ---- Digests ---------------------------------------------------------------------------
using Sha256Digest = std::array<unsigned char, 32>;
// The SHA-256 digest of the bytes; nothing only when the system's hashing itself fails.
std::optional<Sha256Digest> sha256(std::string_view bytes);

// ---- Search-path setup ----------------------------------------------------------------
// Where putting the user's bin folder on the search path was written, and when it takes
// effect, in words for the user.
struct SearchPathChange {
  std::string where;
  std::string takesEffect;
};
// Whether insertHomeBinPath can run at all, asked before anything is changed: on Windows
// PowerShell must be found; elsewhere nothing is needed.
Status canInsertHomeBinPath();
// Puts the user's bin folder first on the search path for processes started later: the
// PowerShell step on Windows (machine-level Path; needs administrator rights), one marked
// line elsewhere, written once (a later folder replaces the line), in the file the login
// shell reads: ~/.bash_profile or ~/.bash_login when one exists (bash then never reads
// ~/.profile), else ~/.profile.
Result<SearchPathChange> insertHomeBinPath(const std::string& homeBin);

}  // namespace qel::platform
