// The commit line limit against the command lines that choose what a commit records: every
// line git accepts is measured as git will commit it, whatever its spelling (optional
// values, abbreviations, a file of paths, an amend, an alias), and what was measured is
// what git then records.
#include <algorithm>
#include <functional>

#include "support/flow_sandbox.hpp"
#include "support/matchers.hpp"

namespace qel::testing {
namespace {

// A signing program git accepts: it says it signed, and prints a signature.
constexpr const char* kFakeGpg =
    "#!/bin/sh\n"
    "cat >/dev/null\n"
    "printf '\\n[GNUPG:] SIG_CREATED D 1 8 00 0 X\\n' >&2\n"
    "printf -- '-----BEGIN PGP SIGNATURE-----\\n\\nfake\\n-----END PGP SIGNATURE-----\\n'\n";

// The case table's preparations work on the fixture, so its members are open to them.
class CommitScan : public ::testing::Test {
 public:
  CommitScan() {
    f.sandbox.writeFile("gpg", kFakeGpg, 0755);
    f.realGit({"config", "gpg.program", f.sandbox.path("gpg")});
    write("big.c", "0\n");
    write("small.c", "0\n");
    f.realGit({"add", "big.c", "small.c"});
    f.realGit({"commit", "-q", "-m", "start"});
    start = commitId("HEAD");
  }
  // A revision's commit id, without the line break.
  std::string commitId(const std::string& rev) const {
    std::string id = f.realGit({"rev-parse", rev});
    if (!id.empty() && id.back() == '\n') id.pop_back();
    return id;
  }
  void write(const std::string& file, const std::string& content) { f.sandbox.writeFile("work/" + file, content); }
  void limit(int total) {
    f.setRepo("advanced_settings", {{"commit_limit_enabled", true}, {"commit_limit_total_lines", total}});
  }
  // Back to the starting commit, with nothing staged and nothing else in the work tree.
  void restart() {
    f.realGit({"reset", "-q", "--hard", start});
    f.realGit({"clean", "-q", "-f", "-d"});
  }
  size_t commitRuns() const { return f.gitCalls("commit").size(); }

  // The files the flow counted ("path +added -deleted"), from its log, in order of path.
  static std::vector<std::string> measured(const std::string& log) {
    const std::string marker = " INFO commit line validator check file ";
    std::vector<std::string> files;
    for (size_t at = 0; (at = log.find(marker, at)) != std::string::npos;) {
      at += marker.size();
      const std::string line = log.substr(at, log.find('\n', at) - at);
      const size_t comma = line.rfind(", add: ");
      const size_t del = line.rfind(" del: ");
      files.push_back(line.substr(0, comma) + " +" + line.substr(comma + 7, del - comma - 7) + " -" +
                      line.substr(del + 6));
    }
    std::sort(files.begin(), files.end());
    return files;
  }
  // The same for what git recorded in HEAD against base, counted as the limit counts.
  std::vector<std::string> recorded(const std::string& base) const {
    const std::string numstat = f.realGit({"diff", "--numstat", "--diff-filter=ad", base, "HEAD"});
    std::vector<std::string> files;
    for (size_t at = 0; at < numstat.size();) {
      const size_t end = numstat.find('\n', at);
      const std::string line = numstat.substr(at, end - at);
      at = end + 1;
      const size_t t1 = line.find('\t');
      const size_t t2 = line.find('\t', t1 + 1);
      files.push_back(line.substr(t2 + 1) + " +" + line.substr(0, t1) + " -" + line.substr(t1 + 1, t2 - t1 - 1));
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  FlowSandbox f;
  std::string start;
};

// One command line and the work it commits: 100 new lines in big.c.
struct LimitCase {
  std::string name;
  Args args;
  std::function<void(CommitScan&)> prepare;
  bool amends = false;
};

void growInWorkTree(CommitScan& t) { t.write("big.c", numbered(101)); }
void growAndListIt(CommitScan& t) {
  growInWorkTree(t);
  t.write("list", "\"big.c\"\r\n");
}
void growAndListItNul(CommitScan& t) {
  growInWorkTree(t);
  t.write("list", std::string("big.c\0", 6));
}
// HEAD (committed past the tool) grew big.c; the amend adds one line of small.c.
void growInHead(CommitScan& t) {
  t.write("big.c", numbered(101));
  t.f.realGit({"commit", "-q", "-a", "-m", "grown past the tool"});
  t.write("small.c", "0\n1\n");
}

const std::vector<LimitCase>& limitCases() {
  static const std::vector<LimitCase> cases = {
      {"-S takes no key from the next argument", {"commit", "-S", "-a", "-m", "s"}, growInWorkTree},
      {"--gpg-sign likewise", {"commit", "--gpg-sign", "-a", "-m", "s"}, growInWorkTree},
      {"an attached key", {"commit", "-Skey", "-a", "-m", "s"}, growInWorkTree},
      {"-u takes no mode from the next argument", {"commit", "-u", "-a", "-m", "s"}, growInWorkTree},
      {"--untracked-files likewise", {"commit", "--untracked-files", "-a", "-m", "s"}, growInWorkTree},
      {"an abbreviated --message", {"commit", "--all", "--mess", "s"}, growInWorkTree},
      {"an optional value in a cluster", {"commit", "-qaS", "-m", "s"}, growInWorkTree},
      {"a file of paths", {"commit", "--pathspec-from-file=list", "-m", "s"}, growAndListIt},
      {"a NUL-separated file of paths", {"commit", "--pathspec-from", "list", "--pathspec-file-nul", "-m", "s"},
       growAndListItNul},
      {"-o with a path", {"commit", "-o", "big.c", "-m", "s"}, growInWorkTree},
      {"-i with a path", {"commit", "-i", "-m", "s", "big.c"}, growInWorkTree},
      {"an amend of one path keeps what HEAD brought", {"commit", "--am", "-m", "s", "--", "small.c"}, growInHead,
       true},
      {"an amend of the index", {"commit", "--amend", "-m", "amended"}, growInHead, true},
  };
  return cases;
}

TEST_F(CommitScan, OverTheLimitNothingRunsAndWithinItGitRecordsWhatWasMeasured) {
  for (const LimitCase& c : limitCases()) {
    SCOPED_TRACE(c.name);
    restart();
    c.prepare(*this);
    const std::string before = f.head();
    const std::string base = commitId(c.amends ? "HEAD^" : "HEAD");
    const size_t runs = commitRuns();

    limit(10);
    ProcessResult refused = f.git(c.args);
    EXPECT_EQ(refused.status, 1) << refused;
    EXPECT_THAT(refused.err, HasSubstr(" FATA commit lines exceeds limit total: 10"));
    EXPECT_EQ(commitRuns(), runs) << "git commit ran";
    EXPECT_EQ(f.head(), before);

    limit(1000);
    ProcessResult passed = f.git(c.args);
    ASSERT_EQ(passed.status, 0) << passed;
    EXPECT_NE(f.head(), before);
    EXPECT_EQ(measured(passed.err), recorded(base)) << passed.err;
  }
}

// A commit that records no change of content is not refused for what is staged.
TEST_F(CommitScan, ARewordRecordsNothingAndPasses) {
  write("big.c", numbered(101));
  f.realGit({"add", "big.c"});
  limit(10);
  ProcessResult result = f.git({"commit", "-q", "--fixup=reword:HEAD"});
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_EQ(f.realGit({"diff", "--name-only", "HEAD^", "HEAD"}), "");
  EXPECT_EQ(f.realGit({"diff", "--cached", "--name-only"}), "big.c\n");
}

// What a commit will record cannot always be known before git runs: then it is refused,
// with what to do instead, and git never starts.
TEST_F(CommitScan, LinesThatCannotBeMeasuredAreRefusedWithAWayOut) {
  write("big.c", numbered(101));
  limit(10);
  const std::string before = f.head();
  const struct {
    Args args;
    const char* refusal;
    const char* hint;
  } cases[] = {
      {{"commit", "--pathspec-from-file=-", "-m", "s"},
       "commit --pathspec-from-file=- cannot be checked against the commit line limit",
       "hint: write the paths to a file and name it: --pathspec-from-file=<file>"},
      {{"commit", "-p", "-m", "s"}, "commit --interactive and --patch cannot be checked against the commit line limit",
       "hint: stage the changes first (git add -p), then commit them"},
      {{"commit", "--inter", "-m", "s"},
       "commit --interactive and --patch cannot be checked against the commit line limit",
       "hint: stage the changes first (git add -p), then commit them"},
  };
  for (const auto& c : cases) {
    ProcessResult result = f.sandbox.run("git", c.args, {.workdir = f.work, .input = "big.c\n"});
    EXPECT_EQ(result.status, 1) << result;
    EXPECT_THAT(result.err, HasSubstr(std::string(" FATA ") + c.refusal));
    EXPECT_THAT(result.err, HasSubstr(c.hint));
  }
  EXPECT_THAT(f.gitCalls("commit"), IsEmpty());
  EXPECT_EQ(f.head(), before);

  // A pipe named as the file would reach git empty once read: it is not read, and the
  // commit is refused.
  ProcessResult piped = f.git({"commit", "--pathspec-from-file=/dev/stdin", "-m", "s"});
  EXPECT_EQ(piped.status, 1) << piped;
  EXPECT_THAT(piped.err, HasSubstr("cannot measure the paths of --pathspec-from-file=/dev/stdin"));
  EXPECT_THAT(f.gitCalls("commit"), IsEmpty());
}

// An alias is resolved as git resolves it, so the command it runs is guarded; an alias of
// anything else is git's business.
TEST_F(CommitScan, AliasesOfCommitAreGuarded) {
  f.realGit({"config", "alias.ci", "commit"});
  f.realGit({"config", "alias.ca", "commit -a"});
  f.realGit({"config", "alias.cc", "ca --no-verify"});
  f.realGit({"config", "alias.st", "status --short"});
  const std::vector<Args> lines = {
      {"ci", "-a", "-m", "x"},
      {"ca", "-m", "x"},
      {"cc", "-m", "x"},
      {"-c", "alias.x=commit", "x", "-a", "-m", "x"},
  };
  for (const Args& args : lines) {
    SCOPED_TRACE(::testing::PrintToString(args));
    restart();
    growInWorkTree(*this);
    const std::string before = f.head();
    limit(10);
    ProcessResult refused = f.git(args);
    EXPECT_EQ(refused.status, 1) << refused;
    EXPECT_THAT(refused.err, HasSubstr(" FATA commit lines exceeds limit total: 100 > 10\n"));
    EXPECT_EQ(f.head(), before);

    limit(1000);
    ProcessResult passed = f.git(args);
    ASSERT_EQ(passed.status, 0) << passed;
    EXPECT_EQ(f.realGit({"log", "-1", "--format=%s"}), "x\n");
    EXPECT_EQ(measured(passed.err), recorded(commitId("HEAD^")));
  }
  EXPECT_THAT(f.gitCalls("ci"), IsEmpty()) << "the alias itself never reaches git";

  write("small.c", "changed\n");
  ProcessResult status = f.git({"st"});
  ASSERT_EQ(status.status, 0) << status;
  EXPECT_EQ(status.out, " M small.c\n");
  EXPECT_THAT(status.err, Not(HasSubstr("commit")));
  EXPECT_EQ(f.gitCalls("st").size(), 1u) << "passed through as typed";
}

}  // namespace
}  // namespace qel::testing
