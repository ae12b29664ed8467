// The push checked on git's own connection. git hands a pre-push hook exactly the refs it will
// update, once it has the server's refs, and stops the push when the hook fails; so the tool
// runs the user's push with a hooks folder of its own whose pre-push hook is the tool itself.
// The hook judges those refs as the plan judges a dry run's answer, then runs the user's own
// pre-push hook; every other hook of the user's runs from the folder as it would without the
// tool. No second connection, and no ref goes up that the hook has not judged.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "corvan/client.hpp"
#include "corvan/records.hpp"
#include "git/push_updates.hpp"
#include "git/runner.hpp"
#include "platform/platform.hpp"

namespace qel::flows {

// What the pushing process has asked already and hands to its hook.
struct PushHandover {
  std::string remote;                 // the remote's name
  std::string branch;                 // the current branch
  std::string uid;                    // the server account
  corvan::AdvancedSettings settings;  // the current branch's
  bool namedTags = false;             // refspecs were typed: every ref must be a tag
  std::vector<std::string> refspecs;  // as typed, for the refusal to name
  bool quiet = false;                 // -q: the plugins' refreshes say nothing
  std::string userHooks;              // the hooks folder git would use without the tool
  std::string startedIn;              // where the user started the push: the plugins' hooks run there
  // The account and settings are still on their way: the hook waits for them, as long as
  // the pushing process (this id) lives.
  bool pending = false;
  int64_t pusher = 0;
};

std::string encodeHandover(const PushHandover& handover);
base::Result<PushHandover> decodeHandover(std::string_view text);

// The hooks folder of one push: pre-push is the tool, and so is every hook of the user's, which
// the tool then runs in its own place. Removed with the object.
class PushHooks {
 public:
  static base::Result<PushHooks> make(const PushHandover& handover, const std::string& self);
  // What the push's git run needs: core.hooksPath after every option of the user's, and the
  // variable that tells the tool it was started as one of the folder's hooks.
  git::Options gitOptions() const;
  // The status the checks refused the push with, once git has ended.
  std::optional<int> refusedStatus() const;
  // Hands the server's answer to a hook that waits for it: the account and the settings
  // when they allow a push checked in the hook, else word to stop git before it sends.
  base::Status handServerAnswer(const corvan::AccountAndSettings& answer) const;
  // Whether the hook stopped git on that word, with the refs git had handed it: git's own
  // answer for the command line.
  std::optional<std::vector<git::RefUpdate>> stoppedGit() const;

 private:
  PushHooks(platform::TempFolder folder, std::string refused, std::string answer, std::string stopped)
      : folder_(std::move(folder)), refused_(std::move(refused)), answer_(std::move(answer)), stopped_(std::move(stopped)) {}
  platform::TempFolder folder_;
  std::string refused_;
  std::string answer_;
  std::string stopped_;
};

// The hooks folder git uses for the repository (core.hooksPath or the git folder's own), as an
// absolute path.
base::Result<std::string> userHooksFolder(const git::Runner& runner);

// The names of the hooks in a folder that git would run: executable files whose names hold
// no dot (the samples git writes end in ".sample").
std::vector<std::string> hooksIn(const std::string& folder);

// Whether the push can be checked in a hook: on Windows git runs a script hook through a shell
// the tool cannot stand in for, so a folder with hooks of the user's keeps the check before
// the push.
bool hookCheckPossible(const std::string& userHooks);

// The lines git writes to a pre-push hook, "<local ref> SP <local object> SP <remote ref> SP
// <remote object>", as ref updates: an all-zero local object deletes, an all-zero remote
// object creates.
std::vector<git::RefUpdate> parsePrePushLines(std::string_view lines);

// GIT_CONFIG_PARAMETERS without the tool's core.hooksPath entry for folder, as the user's hook
// sees it when git runs it from the user's own folder; nothing when that leaves it empty.
std::optional<std::string> withoutHooksPath(std::string_view parameters, std::string_view folder);

// The hook process: hook is its name, args what git passed, in what git wrote to its input.
// pre-push judges the refs and then runs the user's pre-push; any other hook is the user's.
base::Status runPushHook(const git::Runner& runner, const std::string& hook, const std::vector<std::string>& args,
                         platform::InputStream& in);

}  // namespace qel::flows
