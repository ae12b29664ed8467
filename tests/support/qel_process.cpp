/*
 * Lays out a scratch folder, then starts the built executable or a git inside it and hands back
 * what the run left. The sandbox constructor must finish its folders, git settings and
 * configuration before a run makes sense. Runs of the tool and of git both take their variables
 * from runEnvironment and their folder from runFolder, so a difference between two results comes
 * from the program and not from its surroundings. Set-up steps that fail throw, while the result
 * of a run is returned for the test to judge. The fake git is a shell script whose log file is the
 * only link between its runs and the test.
 */
#include "support/qel_process.hpp"

#include <memory>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

#include "platform/platform.hpp"

namespace qel::testing {
namespace {

// substr cuts the length to what the text has, so a text shorter than the prefix compares unequal
// instead of throwing.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Variables of the test's own environment that would let the machine's or the user's
// settings reach a run (wine passes the build machine's GIT_* variables on as well).
bool dropped(std::string_view entry) {
  // A name with "=" matches that one variable, one without it a whole family: "GIT_" drops
  // GIT_DIR=x, but "HOME=" keeps HOMEDRIVE=x. LANGUAGE needs its own entry because "LANG=" does
  // not match it.
  static constexpr std::string_view names[] = {"GIT_",      "HOME=",           "PAGER=", "EDITOR=",   "VISUAL=",
                                                "MANPAGER=", "XDG_CONFIG_HOME=", "LANG=",  "LANGUAGE=", "LC_"};
  for (auto name : names) {
    if (startsWith(entry, name)) return true;
  }
  return false;
}

// Turns a failed set-up step into an exception naming the step, so that a test stops there instead
// of running in a half-made sandbox.
void check(const base::Status& status, const std::string& what) {
  if (!status) throw std::runtime_error(what + ": " + status.error().message());
}

}  // namespace

// EXPECT rather than ASSERT, so one failure reports every stream that differs; the status line
// prints both results whole.
void expectSameAsGit(const ProcessResult& viaTool, const ProcessResult& real) {
  EXPECT_EQ(viaTool.status, real.status) << "tool: " << viaTool << "\ngit: " << real;
  EXPECT_EQ(viaTool.out, real.out);
  EXPECT_EQ(viaTool.err, real.err);
}

const std::string& realGitPath() {
  // Looked up once per test process; later changes to the search path do not alter the answer.
  static const std::string path = [] {
    auto found = platform::lookPath("git");
    // The tool may itself be found under the name git; taking it would compare the tool with
    // itself.
    if (found && !platform::sameFile(*found, QEL_BINARY)) return *found;
    return std::string("/usr/bin/git");
  }();
  return path;
}

std::string configYaml(const std::string& gitPath, std::string_view remotesYaml) {
  std::string text = "debug: false\ngit:\n    path: " + gitPath + "\n";
  if (remotesYaml.empty()) {
    // A bare "remotes:" would read as null in YAML, so the empty list is written out.
    text += "remotes: []\n";
  } else {
    text += "remotes:\n";
    text += remotesYaml;
    // Without this line end, "plugins:" would run on from the last server's line.
    if (text.back() != '\n') text += '\n';
  }
  return text + "plugins: {}\nupdate:\n    disabled: true\n";
}

// The initialisers rely on the declaration order of the members: scratch_ before root_, root_
// before home_. Do not call environment() from this constructor: buildEnvironment() is still pure
// virtual while the base is being built.
ScratchSandbox::ScratchSandbox(std::string gitPath)
    : root_(scratch_.path()), home_(platform::joinPath(root_, "home")), gitPath_(std::move(gitPath)) {
  check(platform::makeDirs(home_), "create home");
  check(platform::makeDirs(path("bin")), "create bin");
  writeFile("gitconfig",
            "[user]\n\tname = Test Author\n\temail = author@example.com\n"
            "[init]\n\tdefaultBranch = main\n"
            "[advice]\n\tdetachedHead = false\n");
  writeConfig(configYaml(gitPath_));
}

ScratchSandbox::~ScratchSandbox() = default;

std::string ScratchSandbox::path(std::string_view relative) const { return platform::joinPath(root_, relative); }

std::string ScratchSandbox::configPath() const { return platform::joinPath(home_, ".qel.yaml"); }

void ScratchSandbox::writeConfig(std::string_view yaml) const {
  check(platform::writeFile(configPath(), yaml, 0600), "write configuration");
}

std::string ScratchSandbox::writeFile(std::string_view relative, std::string_view content, int mode) const {
  std::string target = path(relative);
  check(platform::makeDirs(platform::dirName(target)), "create folder for " + target);
  check(platform::writeFile(target, content, mode), "write " + target);
  // A mode given at creation is usually narrowed by the umask, so it is set once more outright;
  // scripts need their execute bits.
  check(platform::setMode(target, mode), "chmod " + target);
  return target;
}

void ScratchSandbox::setEnv(const std::string& name, const std::string& value) {
  // Replacing rests on order alone: the entry is appended, and the last one for a name has to win
  // in dedupeEnvironment.
  extraEnv_.push_back(name + "=" + value);
}

std::vector<std::string> ScratchSandbox::environment() const {
  std::vector<std::string> env;
  for (auto& entry : platform::environment()) {
    if (!dropped(entry)) env.push_back(entry);
  }
  // Order decides who wins: the test's remaining variables, these fixed ones, the build's own,
  // then those from setEnv. With PAGER=less outside, the entry is dropped above and PAGER=cat
  // takes its place.
  env.insert(env.end(), {"HOME=" + home_, "GIT_CONFIG_NOSYSTEM=1", "GIT_CONFIG_GLOBAL=" + path("gitconfig"),
                         "GIT_AUTHOR_DATE=2024-01-01T00:00:00Z", "GIT_COMMITTER_DATE=2024-01-01T00:00:00Z",
                         "GIT_PAGER=cat", "PAGER=cat", "GIT_TERMINAL_PROMPT=0", "LC_ALL=C",
                         "GIT_CEILING_DIRECTORIES=" + root_,
                         // No test ever asks a release server outside this machine.
                         "QEL_RELEASE_SERVER=https://127.0.0.1:1"});
  auto own = buildEnvironment();
  env.insert(env.end(), own.begin(), own.end());
  env.insert(env.end(), extraEnv_.begin(), extraEnv_.end());
  return platform::dedupeEnvironment(env);
}

std::vector<std::string> ScratchSandbox::runEnvironment(const RunOptions& options) const {
  std::vector<std::string> env = environment();
  env.insert(env.end(), options.env.begin(), options.env.end());
  // Deduplicated a second time because the run's own entries may repeat names that environment()
  // has already settled.
  return platform::dedupeEnvironment(env);
}

std::string ScratchSandbox::runFolder(const RunOptions& options) const {
  return options.workdir.empty() ? home_ : options.workdir;
}

ProcessResult ScratchSandbox::runGit(const std::vector<std::string>& args, const RunOptions& options) const {
  return runProgram(gitPath_, args, runEnvironment(options), runFolder(options), options.input);
}

std::string ScratchSandbox::git(const std::string& dir, const std::vector<std::string>& args) const {
  ProcessResult result = runGit(args, RunOptions{dir, {}, {}, {}});
  if (result.status != 0) {
    std::string line = "git";
    for (const auto& arg : args) line += " " + arg;
    // failure is added because a git that never started or was killed may have left nothing on
    // standard error.
    throw std::runtime_error(line + " failed in " + dir + ": " + result.err + result.failure);
  }
  return result.out;
}

QelSandbox::QelSandbox() : ScratchSandbox(realGitPath()) {}

QelSandbox::~QelSandbox() = default;

std::vector<std::string> QelSandbox::buildEnvironment() const { return {"GIT_EDITOR=true"}; }

// The result is ignored, so a configuration that is already gone does not stop the test.
void QelSandbox::removeConfig() const { (void)platform::removeFile(configPath()); }

std::string QelSandbox::link(const std::string& name) const {
  std::string linkPath = platform::joinPath(path("bin"), name);
  // A link left by an earlier run under the same name is reused as it is, since creating it again
  // would fail.
  if (!platform::isSymlink(linkPath)) check(platform::createSymlink(QEL_BINARY, linkPath), "link " + name);
  return linkPath;
}

ProcessResult QelSandbox::run(const std::string& name, const std::vector<std::string>& args,
                              const RunOptions& options) const {
  std::string program = link(name);
  std::vector<std::string> env = runEnvironment(options);
  if (!options.argv0) return runProgram(program, args, env, runFolder(options), options.input);
  // posix_spawn always passes the program as the first argument; the shell's exec -a
  // sets any start name, as a launcher that searches the path would.
  std::vector<std::string> shellArgs = {"-c", "exec -a \"$0\" \"$@\"", *options.argv0, program};
  // With -c, bash takes the next argument as $0 and the rest as $@. For argv0 "foo" and args
  // {"status"}, $0 is "foo" and $@ is the link's path and "status". exec replaces the shell, so
  // the exit status is the program's own.
  shellArgs.insert(shellArgs.end(), args.begin(), args.end());
  return runProgram("/bin/bash", shellArgs, env, runFolder(options), options.input);
}

std::string QelSandbox::makeRepo(std::string_view name) const {
  std::string repo = path(name);
  check(platform::makeDirs(repo), "create " + repo);
  git(repo, {"init", "-q", "-b", "main"});
  commitFile(repo, "README.md", "hello\n", "initial commit");
  return repo;
}

void QelSandbox::commitFile(const std::string& repo, const std::string& file, std::string_view content,
                            const std::string& message) const {
  check(platform::writeFile(platform::joinPath(repo, file), content), "write " + file);
  // The "--" keeps a file name that starts with a dash from being read as an option.
  git(repo, {"add", "--", file});
  // Content equal to what is already committed leaves nothing to commit; git then fails and git()
  // throws.
  git(repo, {"commit", "-q", "-m", message});
}

FakeGit::FakeGit(const QelSandbox& sandbox, std::string_view name, std::string_view tail)
    : path_(sandbox.path(std::string("fake/") + std::string(name))), log_(path_ + ".calls") {
  // Each call: the argument count, then every argument, each ended by a NUL byte; written by
  // one printf, so that calls made side by side (the tool asks git from two threads) do not
  // interleave.
  std::string script = "#!/bin/sh\nprintf '%s\\0' \"$#\" \"$@\" >> \"" + log_ + "\"\n" + std::string(tail) + "\n";
  // Must name the same file as path_; the name is put together again because writeFile takes a
  // path relative to the root.
  sandbox.writeFile(std::string("fake/") + std::string(name), script, 0755);
}

std::vector<std::vector<std::string>> FakeGit::calls() const {
  std::vector<std::vector<std::string>> calls;
  auto text = platform::readFile(log_);
  // The script creates the log on its first call, so a log that cannot be read counts as no calls.
  if (!text) return calls;
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t nul = text->find('\0'); nul != std::string::npos; nul = text->find('\0', start)) {
    fields.push_back(text->substr(start, nul - start));
    start = nul + 1;
  }
  // Calls are split by their counts, so empty arguments and arguments that look like numbers
  // survive. "commit -m x" is logged as the fields 3, commit, -m, x: count is 3, the call takes
  // fields 1 to 3, and i moves on to 4.
  for (size_t i = 0; i < fields.size();) {
    size_t count = std::stoul(fields[i++]);
    calls.emplace_back(fields.begin() + static_cast<std::ptrdiff_t>(i),
                       fields.begin() + static_cast<std::ptrdiff_t>(i + count));
    i += count;
  }
  return calls;
}

std::vector<std::vector<std::string>> FakeGit::callsOf(std::string_view word) const {
  std::vector<std::vector<std::string>> matching;
  for (auto& call : calls()) {
    // A call without arguments is an empty list, so front() needs the check. Only the first
    // argument counts: "-c a=b status" is not found under "status".
    if (!call.empty() && call.front() == word) matching.push_back(call);
  }
  return matching;
}

}  // namespace qel::testing
