#include "flows/push_hook.hpp"

#include <chrono>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>

#include "base/background.hpp"
#include "base/text.hpp"
#include "corvan/decode.hpp"
#include "flows/push.hpp"
#include "flows/push_helper.hpp"
#include "flows/push_plan.hpp"
#include "log/log.hpp"
#include "process/command.hpp"
#include "process/option.hpp"
#include "repository/repository.hpp"
#include "runtime/runtime.hpp"

namespace qel::flows {
namespace {

constexpr std::string_view kHandoverFile = "handover.json";
constexpr std::string_view kPrePush = "pre-push";
// Where the hook leaves the status it ends with when the checks refuse the push: git then
// ends with its own 1, and the pushing process ends as the checks would have ended it.
constexpr std::string_view kRefusedFile = "refused";
// The server's answer for a hook that waits for it, written whole by one rename, and the
// mark the hook leaves when it stopped git on it.
constexpr std::string_view kAnswerFile = "server-answer.json";
constexpr std::string_view kAnswerPart = "server-answer.part";
constexpr std::string_view kStoppedFile = "stopped";

bool allZeros(std::string_view id) { return !id.empty() && id.find_first_not_of('0') == std::string_view::npos; }

// git's quoting of a configuration value in GIT_CONFIG_PARAMETERS: in single quotes, each
// single quote and exclamation mark closed, escaped and reopened.
std::string quotedParameter(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'' || c == '!') {
      quoted += "'\\";
      quoted += c;
      quoted += '\'';
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string hooksPathParameter(std::string_view folder) {
  return quotedParameter("core.hooksPath") + "=" + quotedParameter(folder);
}

// The environment of a hook of the user's: what git gives it without the tool's folder.
process::Command userHookCommand(const std::string& path, const std::vector<std::string>& args) {
  process::Command hook = process::NewStandardCommand();
  hook.WithCommand(path).WithArg(args).WithoutEnv(runtime::kPushHooksVariable);
  const auto folder = platform::getEnv(runtime::kPushHooksVariable);
  const auto parameters = platform::getEnv("GIT_CONFIG_PARAMETERS");
  if (folder && parameters) {
    const auto restored = withoutHooksPath(*parameters, *folder);
    hook.WithoutEnv("GIT_CONFIG_PARAMETERS");
    if (restored) hook.WithEnv("GIT_CONFIG_PARAMETERS=" + *restored);
  }
  return hook;
}

std::string userHookPath(const PushHandover& handover, const std::string& hook) {
  return platform::joinPath(handover.userHooks, hook);
}

// The settings of a branch other than the current one come from the server; the remote is
// made only when a push moves such a branch.
class LazySettings {
 public:
  LazySettings(const git::Runner& runner, std::string remote) : runner_(&runner), remote_(std::move(remote)) {}
  base::Result<corvan::AdvancedSettings> operator()(const std::string& branch) {
    if (remote_ptr_ == nullptr) {
      TRY_ASSIGN(repository::Repository repo, repository::Repository::New(*runner_));
      repo_.emplace(std::move(repo));
      TRY_ASSIGN(remote_ptr_, repo_->GetPushRemote(remote_));
    }
    return remote_ptr_->AdvancedSettingsFor(branch);
  }

 private:
  const git::Runner* runner_;
  std::string remote_;
  std::optional<repository::Repository> repo_;
  repository::GitRemoter* remote_ptr_ = nullptr;
};

// What the pushing process hands on once the server has answered: go on with the account
// and settings, or stop.
struct ServerWord {
  bool go = false;
  std::string uid;
  corvan::AdvancedSettings settings;
};

base::Result<ServerWord> readServerWord(std::string_view text) {
  const corvan::Json object = corvan::Json::parse(text, nullptr, false);
  if (!object.is_object() || !object.contains("go") || !object["go"].is_boolean()) {
    return base::fail("the push's word to its hook is unreadable");
  }
  ServerWord word;
  word.go = object["go"].get<bool>();
  if (!word.go) return word;
  if (!object.contains("uid") || !object["uid"].is_string() || !object.contains("settings")) {
    return base::fail("the push's word to its hook is unreadable");
  }
  word.uid = object["uid"].get<std::string>();
  TRY_ASSIGN(word.settings, corvan::DecodeValue<corvan::AdvancedSettings>(object["settings"]));
  return word;
}

// Waits for the pushing process's word, as long as that process lives.
base::Result<ServerWord> awaitServerWord(const std::string& folder, int64_t pusher) {
  const std::string path = platform::joinPath(folder, std::string(kAnswerFile));
  for (int waited = 0;; ++waited) {
    if (auto text = platform::readFile(path)) return readServerWord(*text);
    // A few milliseconds at first, while the answer is close; then less often.
    std::this_thread::sleep_for(std::chrono::milliseconds(waited < 200 ? 2 : 20));
    if (waited % 50 == 49 && !platform::processExists(pusher)) return base::fail("the push ended before the server answered");
  }
}

// The refs git is about to send, judged as the plan judges a dry run's answer, then the line
// limit, the plugins' pre-push hooks and the allowed pushers.
base::Status checkSentRefs(const git::Runner& runner, const PushHandover& handover, const std::string& folder,
                           const std::string& url, const std::string& lines) {
  const std::vector<git::RefUpdate> updates = parsePrePushLines(lines);
  PushPlan plan;
  plan.branch = handover.branch;
  plan.settings = handover.settings;
  plan.uid = handover.uid;
  plan.quiet = handover.quiet;
  if (handover.namedTags) {
    plan.path = PushPlan::Path::NamedTags;
    judgeNamedUpdates(plan, handover.refspecs, updates);
    return refuseIfDenied(plan);
  }
  if (createsCurrentBranchOnly(updates, plan.branch)) {
    log::info("push new branch directly");
    return base::ok();
  }
  if (handover.pending) {
    TRY_ASSIGN(ServerWord word, awaitServerWord(folder, handover.pusher));
    if (!word.go) {
      // The pushing process takes another way (the review flow) or reports the server's
      // failure itself: git must end before it sends anything, and without a word of its own.
      // The refs git handed over go back with the mark: the plan made again needs no dry run.
      (void)platform::writeFile(platform::joinPath(folder, std::string(kStoppedFile)), lines, 0600);
      if (!platform::stopParentProcess()) return base::fail("the push could not be stopped");
      return base::fail(base::Error::exitStatus(1));  // nothing to say: git is gone
    }
    plan.uid = std::move(word.uid);
    plan.settings = std::move(word.settings);
  }
  plan.path = PushPlan::Path::Checked;
  // The plugins' facts are asked while the line limit asks its own questions.
  plan.pluginFacts = base::inBackground([&runner] { return askRepoPluginFacts(runner); }).share();
  TRY(lookAtHead(runner, plan));
  git::ServerCommits held(runner, url);
  auto lazy = std::make_shared<LazySettings>(runner, handover.remote);
  const SettingsFor settingsFor = [lazy](const std::string& branch) { return (*lazy)(branch); };
  TRY(judgeBranchUpdates(runner, settingsFor, held, updates, plan));
  TRY(refuseIfDenied(plan));
  TRY(checkPlannedBranches(runner, plan));
  log::info("execute normal push with plenar flow disabled");
  return base::ok();
}

base::Status runUserPrePush(const PushHandover& handover, const std::vector<std::string>& args,
                            const std::string& lines) {
  const std::string path = userHookPath(handover, std::string(kPrePush));
  if (!platform::isExecutable(path) || platform::isDirectory(path)) return base::ok();
  process::Command hook = userHookCommand(path, args);
  hook.WithOpt(std::make_shared<process::OptionStdin>(std::make_shared<platform::StringInput>(lines)));
  return hook.Run();
}

}  // namespace

std::string encodeHandover(const PushHandover& handover) {
  corvan::Json object = {
      {"remote", handover.remote},       {"branch", handover.branch},   {"uid", handover.uid},
      {"settings", corvan::Encode(handover.settings)}, {"named_tags", handover.namedTags},
      {"refspecs", handover.refspecs},   {"quiet", handover.quiet},     {"user_hooks", handover.userHooks},
      {"pending", handover.pending},     {"pusher", handover.pusher},   {"started_in", handover.startedIn},
  };
  return object.dump();
}

base::Result<PushHandover> decodeHandover(std::string_view text) {
  const corvan::Json object = corvan::Json::parse(text, nullptr, false);
  if (!object.is_object()) return base::fail("the push's hand-over to its hook is unreadable");
  PushHandover handover;
  try {
    handover.remote = object.at("remote").get<std::string>();
    handover.branch = object.at("branch").get<std::string>();
    handover.uid = object.at("uid").get<std::string>();
    handover.namedTags = object.at("named_tags").get<bool>();
    handover.refspecs = object.at("refspecs").get<std::vector<std::string>>();
    handover.quiet = object.at("quiet").get<bool>();
    handover.userHooks = object.at("user_hooks").get<std::string>();
    handover.pending = object.at("pending").get<bool>();
    handover.startedIn = object.at("started_in").get<std::string>();
    handover.pusher = object.at("pusher").get<int64_t>();
  } catch (const corvan::Json::exception&) {
    return base::fail("the push's hand-over to its hook is unreadable");
  }
  TRY_ASSIGN(handover.settings, corvan::DecodeValue<corvan::AdvancedSettings>(object.at("settings")));
  return handover;
}

base::Result<PushHooks> PushHooks::make(const PushHandover& handover, const std::string& self) {
  TRY_ASSIGN(platform::TempFolder folder, platform::TempFolder::create("qel-hooks-*"));
  TRY(folder.addFile(std::string(kHandoverFile), encodeHandover(handover)));
  TRY_ASSIGN(std::string prePush, folder.addProgram(self, std::string(kPrePush)));
  // git passes over a hook it may not run, with a hint, and would push unchecked.
  if (!platform::isExecutable(prePush)) return base::fail(fmt::format("git could not run {} as a hook", prePush));
  for (const std::string& hook : hooksIn(handover.userHooks)) {
    if (hook != kPrePush) TRY(folder.addProgram(self, hook));
  }
  std::string refused = folder.reserve(std::string(kRefusedFile));
  std::string answer = folder.reserve(std::string(kAnswerFile));
  (void)folder.reserve(std::string(kAnswerPart));
  std::string stopped = folder.reserve(std::string(kStoppedFile));
  return PushHooks(std::move(folder), std::move(refused), std::move(answer), std::move(stopped));
}

std::optional<int> PushHooks::refusedStatus() const {
  auto text = platform::readFile(refused_);
  if (!text || text->empty()) return std::nullopt;
  return std::atoi(text->c_str());
}

base::Status PushHooks::handServerAnswer(const corvan::AccountAndSettings& answer) const {
  corvan::Json word = {{"go", false}};
  if (answer.account && answer.settings && !answer.settings->PlFlowEnabled) {
    word = {{"go", true}, {"uid", answer.account->Uid}, {"settings", corvan::Encode(*answer.settings)}};
  }
  const std::string part = platform::joinPath(folder_.path(), std::string(kAnswerPart));
  TRY(platform::writeFile(part, word.dump(), 0600));
  return platform::renameFile(part, answer_);
}

std::optional<std::vector<git::RefUpdate>> PushHooks::stoppedGit() const {
  auto lines = platform::readFile(stopped_);
  if (!lines) return std::nullopt;
  return parsePrePushLines(*lines);
}

git::Options PushHooks::gitOptions() const {
  return {std::make_shared<process::OptionAddFlag>(std::vector<std::string>{"-c", "core.hooksPath=" + folder_.path()}),
          std::make_shared<process::OptionAddEnv>(
              std::vector<std::string>{fmt::format("{}={}", runtime::kPushHooksVariable, folder_.path())})};
}

base::Result<std::string> userHooksFolder(const git::Runner& runner) {
  git::OutputResult folder = runner.Output("rev-parse", {"--path-format=absolute", "--git-path", "hooks"});
  if (!folder) return base::fail(folder.error().withChildWords(folder.text));
  return folder.text;
}

std::vector<std::string> hooksIn(const std::string& folder) {
  std::vector<std::string> hooks;
  auto names = platform::listDir(folder);
  if (!names) return hooks;
  for (const std::string& name : *names) {
    if (name.find('.') != std::string::npos) continue;
    const std::string path = platform::joinPath(folder, name);
    if (platform::isExecutable(path) && !platform::isDirectory(path)) hooks.push_back(name);
  }
  return hooks;
}

bool hookCheckPossible(const std::string& userHooks) {
  return platform::kHooksRunAsGitsChildren || hooksIn(userHooks).empty();
}

std::vector<git::RefUpdate> parsePrePushLines(std::string_view lines) {
  std::vector<git::RefUpdate> updates;
  size_t start = 0;
  while (start < lines.size()) {
    size_t feed = lines.find('\n', start);
    if (feed == std::string_view::npos) feed = lines.size();
    // Ref names hold no blank, so the four fields are the line's four words.
    const std::vector<std::string_view> words = base::splitFields(lines.substr(start, feed - start));
    start = feed + 1;
    if (words.size() != 4) continue;
    git::RefUpdate update;
    update.source = std::string(words[0]);
    update.destination = std::string(words[2]);
    if (allZeros(words[1])) {
      update.kind = git::RefUpdate::Kind::Deleted;
      update.oldId = std::string(words[3]);
    } else if (allZeros(words[3])) {
      update.kind = git::RefUpdate::Kind::Created;
      update.newId = std::string(words[1]);
    } else {
      // The hook is not told whether the update fast-forwards; counting from where the two
      // histories meet gives the server's commit when it does.
      update.kind = git::RefUpdate::Kind::Forced;
      update.oldId = std::string(words[3]);
      update.newId = std::string(words[1]);
    }
    updates.push_back(std::move(update));
  }
  return updates;
}

std::optional<std::string> withoutHooksPath(std::string_view parameters, std::string_view folder) {
  const std::string entry = hooksPathParameter(folder);
  std::string rest(parameters);
  const size_t at = rest.rfind(entry);
  if (at == std::string::npos) return rest;
  size_t from = at;
  size_t to = at + entry.size();
  // git separates the entries with one blank.
  if (from > 0 && rest[from - 1] == ' ') {
    --from;
  } else if (to < rest.size() && rest[to] == ' ') {
    ++to;
  }
  rest.erase(from, to - from);
  if (rest.empty()) return std::nullopt;
  return rest;
}

base::Status runPushHook(const git::Runner& runner, const std::string& hook, const std::vector<std::string>& args,
                         platform::InputStream& in) {
  const auto folder = platform::getEnv(runtime::kPushHooksVariable);
  if (!folder) return base::fail("a push hook started without its push");
  TRY_ASSIGN(std::string text, platform::readFile(platform::joinPath(*folder, std::string(kHandoverFile))));
  TRY_ASSIGN(PushHandover handover, decodeHandover(text));
  if (hook != kPrePush) {
    // git waits for this hook as it would for the user's: the process becomes the user's hook.
    return userHookCommand(userHookPath(handover, hook), args).Exec();
  }
  std::string lines;
  char buffer[4096];
  while (size_t got = in.read(buffer, sizeof buffer)) lines.append(buffer, got);
  // git names the remote and then the URL it pushes to.
  const std::string url = args.size() > 1 ? args[1] : handover.remote;
  // git runs its hooks at the top of the work tree; the checks and the plugins' hooks run
  // where the user started the push, as they do when git is asked first.
  const bool moved = !handover.startedIn.empty() && !platform::sameFile(handover.startedIn, platform::currentDir());
  const git::Runner checks = moved ? runner.WithLeadingOptions({"-C", handover.startedIn}) : runner;
  base::Status checked = checkSentRefs(checks, handover, *folder, url, lines);
  if (!checked) {
    const int status = checked.error().exitCode().value_or(1);
    (void)platform::writeFile(platform::joinPath(*folder, std::string(kRefusedFile)), std::to_string(status), 0600);
    return checked;
  }
  return runUserPrePush(handover, args, lines);
}

}  // namespace qel::flows
