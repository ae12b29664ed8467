// Times the push line-limit check on a real repository, split the way it runs: git's own
// numstat of the pushed range, then everything the tool adds (reading and parsing the
// rule file, compiling the rules, matching and summing every path, its log lines).
//
// Usage (in the repository): qel_bench_linecheck FROM TO USER BRANCH RUNS [RULE-FILE]
// With a rule file, its rules stand in for the committed ones (read from the file instead).
// Prints one JSON object with the medians in milliseconds: wall clock, and CPU time split
// into git's (its child) and the tool's own (this process: reading git's output and
// everything after it). The log lines go to standard
// error as in a real push; point it at /dev/null.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "git/runner.hpp"
#include "ignore/match.hpp"
#include "ignore/parse.hpp"
#include "validators/ignore_rules.hpp"
#include "validators/lines.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time in milliseconds of this process or of its waited-for children: unlike the
// wall clock it does not grow while the machine is busy with other work.
double cpuMillis(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qel;
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr, "usage: %s FROM TO USER BRANCH RUNS [RULE-FILE]\n", argv[0]);
    return 2;
  }
  std::string ruleText;
  if (argc == 7) {
    std::ifstream in(argv[6], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ruleText = text.str();
  }
  const std::string from = argv[1], to = argv[2];
  const ignore::Request request{argv[3], argv[4]};
  const int runs = std::max(1, std::atoi(argv[5]));

  config::Config cfg;
  cfg.SetGitPath("/usr/bin/git");
  if (const char* git = std::getenv("QEL_BENCH_GIT")) cfg.SetGitPath(git);
  const git::Runner runner(cfg);

  std::vector<double> gitTimes, ownTimes, gitCpu, ownCpu;
  size_t paths = 0, rules = 0;
  bool refused = false;
  for (int i = 0; i < runs; ++i) {
    const double childBefore = cpuMillis(RUSAGE_CHILDREN), selfBefore = cpuMillis(RUSAGE_SELF);
    auto start = Clock::now();
    auto lines = runner.GetCommitLinesBetweenRefs(from, to);
    gitTimes.push_back(millisSince(start));
    gitCpu.push_back(cpuMillis(RUSAGE_CHILDREN) - childBefore);
    if (!lines) {
      std::fprintf(stderr, "numstat failed: %s\n", lines.error().message().c_str());
      return 1;
    }
    start = Clock::now();
    const ignore::RuleSet set(argc == 7 ? ignore::ParseContent(ruleText) : validators::LoadIgnoreRules(runner));
    const base::Status status =
        validators::checkLineLimit(*lines, request, set, 1000000000, validators::pushLineTexts());
    ownTimes.push_back(millisSince(start));
    // The rule file comes from another git run, which is the tool's own work too.
    ownCpu.push_back(cpuMillis(RUSAGE_SELF) - selfBefore + cpuMillis(RUSAGE_CHILDREN) - childBefore - gitCpu.back());
    paths = lines->size();
    rules = set.rules().size();
    refused = !status;
  }
  std::printf(
      "{\"paths\": %zu, \"rules\": %zu, \"refused\": %s, \"numstat_ms\": %.3f, \"own_ms\": %.3f, "
      "\"numstat_cpu_ms\": %.3f, \"own_cpu_ms\": %.3f}\n",
      paths, rules, refused ? "true" : "false", median(gitTimes), median(ownTimes), median(gitCpu), median(ownCpu));
  return 0;
}
