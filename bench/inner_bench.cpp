// Inner loops: glob matching (ordinary and adversarial patterns), the compiled rule set of
// a line-limit check, URL parsing, ignore-file parsing and configuration parsing.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "config/codec.hpp"
#include "git/url.hpp"
#include "ignore/glob.hpp"
#include "ignore/match.hpp"
#include "ignore/parse.hpp"
#include "log/log.hpp"

namespace {

using namespace qel;

std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// ---- glob ------------------------------------------------------------------------------

struct GlobCase {
  const char* pattern;
  const char* name;
};
const GlobCase kOrdinary[] = {
    {"*.lock", "Cargo.lock"},
    {"src/**/*.pb.cc", "src/net/proto/gen/service.pb.cc"},
    {"docs/**", "docs/guide/intro/setup.png"},
    {"{build,out}-*/**/*.o", "build-x86/obj/a/b/main.o"},
    {"[0-9]*.tmp", "42-scratch.tmp"},
    {"release/*", "release/2.4.1"},
};

void BM_GlobOrdinary(benchmark::State& state) {
  const GlobCase& c = kOrdinary[state.range(0)];
  const ignore::Glob glob(c.pattern);
  for (auto _ : state) benchmark::DoNotOptimize(glob.matches(c.name));
  state.SetLabel(c.pattern);
}
BENCHMARK(BM_GlobOrdinary)->DenseRange(0, std::size(kOrdinary) - 1);

// Shapes that defeat backtracking matchers or blow up automata, each against a path of
// 4,096 characters built to keep as many states alive as possible.
struct Adversarial {
  const char* shape;
  std::string pattern;
  std::string path;
};
const std::vector<Adversarial>& adversarial() {
  static const std::vector<Adversarial> cases = [] {
    const std::string as(4096, 'a');
    const std::string elements = repeat("a/", 2047) + "aa";
    std::string nested;
    for (int i = 0; i < 200; ++i) nested += "{a,";
    nested += "a";
    for (int i = 0; i < 200; ++i) nested += "}";
    nested.insert(0, 1, '*');
    nested += "*b";
    return std::vector<Adversarial>{
        {"stars-100", repeat("*a", 100) + "b", as},
        {"stars-2048", repeat("*a", 2048) + "b", as},
        {"globstars-100", repeat("**/", 100) + "b", elements},
        {"globstars-1000", repeat("**/", 1000) + "b", elements},
        {"anypath-stars", repeat("a**", 500) + "b", elements},
        {"questions-4096", repeat("?", 4096), as},
        {"classes-1000", repeat("[a-z]*", 1000) + "b", as},
        {"braces-nested-200", nested, as},
        {"braces-wide-1000", std::string("{") + repeat("a*,", 999) + "a*}b", as},
        {"braces-stars-2048", std::string("{") + repeat("*a", 2048) + ",x}b", as},
        {"star-run-4096", std::string(4096, '*'), as},
        {"literal-4096", as, as},
    };
  }();
  return cases;
}

void BM_GlobAdversarial(benchmark::State& state) {
  const Adversarial& c = adversarial()[state.range(0)];
  const ignore::Glob glob(c.pattern);
  for (auto _ : state) benchmark::DoNotOptimize(glob.matches(c.path));
  state.SetLabel(c.shape);
}
BENCHMARK(BM_GlobAdversarial)->DenseRange(0, 11)->Unit(benchmark::kMicrosecond);

// The same shapes as rules of a check: compiled and joined, then one path.
void BM_RuleSetAdversarial(benchmark::State& state) {
  const Adversarial& c = adversarial()[state.range(0)];
  const auto rules = ignore::ParseContent(c.pattern);
  const ignore::Request request{"alice", "main"};
  for (auto _ : state) {
    // A fresh check each time: one check asks about a path once, and a set asked about the
    // same long path again and again would soon spend its allowance and answer at once.
    state.PauseTiming();
    auto set = std::make_unique<ignore::RuleSet>(rules);
    benchmark::DoNotOptimize(set->Match("warm/up", request));
    state.ResumeTiming();
    benchmark::DoNotOptimize(set->Match(c.path, request));
    state.PauseTiming();
    set.reset();
    state.ResumeTiming();
  }
  state.SetLabel(c.shape);
}
BENCHMARK(BM_RuleSetAdversarial)->DenseRange(0, 11)->Unit(benchmark::kMicrosecond);

// ---- the rules of a check ----------------------------------------------------------------

// A rule file like a large monorepo's: path, user and branch rules mixed, most of them
// about parts of the tree a given path is not in.
std::string ruleFile(size_t count) {
  std::string text = "# generated\n";
  for (size_t i = 0; i < count; ++i) {
    const std::string k = std::to_string(i);
    switch (i % 10) {
      case 0: text += "src/mod" + k + "/generated/\n"; break;
      case 1: text += "*.gen" + k + "\n"; break;
      case 2: text += "third_party/lib" + k + "/**/*.pb.cc\n"; break;
      case 3: text += "@user:user" + k + " tools/t" + k + "/\n"; break;
      case 4: text += "@branch:release/" + k + ".* src/mod" + k + "/legacy/\n"; break;
      case 5: text += "build-" + k + "/**\n"; break;
      case 6: text += "{assets,media}/pack" + k + "/*.bin\n"; break;
      case 7: text += "@user:alice src/mod" + k + "/sub[0-3]/*.snap\n"; break;
      case 8: text += "**/fixtures/case" + k + "/*\n"; break;
      default: text += "@branch:main vendor/v" + k + "/\n"; break;
    }
  }
  return text;
}

std::vector<std::string> changedPaths(size_t count) {
  std::vector<std::string> paths;
  paths.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const std::string k = std::to_string(i % 1000);
    switch (i % 5) {
      case 0: paths.push_back("src/mod" + k + "/sub" + std::to_string(i % 7) + "/file" + std::to_string(i) + ".c"); break;
      case 1: paths.push_back("src/mod" + k + "/generated/api" + std::to_string(i) + ".h"); break;
      case 2: paths.push_back("vendor/v" + k + "/pkg/lib" + std::to_string(i) + ".go"); break;
      case 3: paths.push_back("tests/fixtures/case" + k + "/input" + std::to_string(i)); break;
      default: paths.push_back("lib/x" + std::to_string(i) + ".rs"); break;
    }
  }
  return paths;
}

void BM_RuleSetCheck(benchmark::State& state) {
  const auto rules = ignore::ParseContent(ruleFile(static_cast<size_t>(state.range(0))));
  const auto paths = changedPaths(10000);
  const ignore::Request request{"alice", "main"};
  for (auto _ : state) {
    const ignore::RuleSet set(rules);
    size_t covered = 0;
    for (const auto& path : paths) covered += set.Match(path, request).has_value();
    benchmark::DoNotOptimize(covered);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * paths.size()));
}
BENCHMARK(BM_RuleSetCheck)->Arg(1000)->Unit(benchmark::kMillisecond);

// ---- parsers -----------------------------------------------------------------------------

void BM_ParseUrl(benchmark::State& state) {
  const std::vector<std::string> urls = {
      "https://alice:secret@corvan.example.com:8443/space/demo.git",
      "git@corvan.example.com:42/demo.git",
      "ssh://git@corvan.example.com:2222/git/team/sub/demo.git",
      "http://127.0.0.1:8080/space/demo",
  };
  for (auto _ : state) {
    for (const auto& url : urls) benchmark::DoNotOptimize(git::ParseUrl(url));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * urls.size()));
}
BENCHMARK(BM_ParseUrl);

void BM_ParseIgnoreFile(benchmark::State& state) {
  const std::string text = ruleFile(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ignore::ParseContent(text));
}
BENCHMARK(BM_ParseIgnoreFile)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_ParseConfig(benchmark::State& state) {
  const std::string text =
      "debug: false\ngit:\n    path: /usr/bin/git\nremotes:\n"
      "    - host: corvan.example.com\n      port: \"8443\"\n      protocol: https\n      username: alice\n"
      "      password: tok-alice\n      api_version: v2\n"
      "    - host: 10.0.0.7\n      port: \"\"\n      protocol: http\n      username: bob\n"
      "      password: \"\"\n      api_version: v1\n"
      "plugins:\n    lint:\n        mode: fast\n        level: 3\nupdate:\n    disabled: true\n";
  for (auto _ : state) benchmark::DoNotOptimize(config::decodeConfig(text));
}
BENCHMARK(BM_ParseConfig)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Parse warnings would only measure the terminal.
  qel::log::logger().setLevel(qel::log::Level::Error);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
