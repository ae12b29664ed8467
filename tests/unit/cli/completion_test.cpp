/*
 * Checks the completion scripts generated from a command tree. The bash script is really run:
 * bashComplete writes it into a driver program that sets the variables bash normally fills, calls
 * the completion function and prints the offers one per line. The scripts for the other shells are
 * searched for expected words, and those for zsh and fish are also parsed by the shell itself
 * where it is installed. A ScriptFile has to outlive the shell that reads it, since its destructor
 * deletes the folder.
 */
#include "cli/completion.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "cli/execute.hpp"
#include "test_tree.hpp"

namespace qel::cli {
namespace {

namespace fs = std::filesystem;

// A script written to a fresh temporary folder, removed with the object.
class ScriptFile {
 public:
  explicit ScriptFile(const std::string& text) {
    // mkdtemp replaces the X characters in place, so the pattern needs a writable buffer of its
    // own.
    std::string pattern = (fs::temp_directory_path() / "cli-completion-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    path_ = (fs::path(dir_) / "script").string();
    // The stream is a temporary, so the text is flushed and the file closed before the constructor
    // returns and a shell opens it.
    std::ofstream(path_) << text;
  }
  ~ScriptFile() { fs::remove_all(dir_); }
  const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
};

struct ShellRun {
  // The raw value from pclose, not a plain exit code: 0 means the shell exited with 0, and -1 is
  // also what remains when the pipe could not be opened.
  int status;
  std::string output;
};

ShellRun runShell(const std::string& commandLine) {
  ShellRun run{-1, {}};
  // Standard error is merged in, so a failing check can show the shell's own message.
  FILE* pipe = ::popen((commandLine + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  // Called only after the output has been read to its end, so the child is not cut off while still
  // writing.
  run.status = ::pclose(pipe);
  return run;
}

bool haveShell(const std::string& name) {
  return runShell("command -v " + name + " >/dev/null").status == 0;
}

class CompletionTest : public ::testing::Test {
 protected:
  void SetUp() override { addDefaultCommands(*tree.root); }
  testing::TestTree tree;
};

// What the bash completion function offers for the words (the last one being completed).
std::string bashComplete(const ScriptFile& script, const std::string& function, const std::string& words) {
  // COMP_CWORD is the index of the last word: "qel plugin ''" has three words, so it is 2. Exit
  // status 9 means the script did not load, and 8 that the function failed. With no offers printf
  // still prints one empty line, which is why the tests expect "\n" for nothing.
  std::string program = "source '" + script.path() + "' || exit 9\n"
                        "COMP_WORDS=(" + words + ")\n"
                        "COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))\n" +
                        function + " || exit 8\n"
                        "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
  ScriptFile driver(program);
  ShellRun run = runShell("bash --norc --noprofile '" + driver.path() + "'");
  EXPECT_EQ(run.status, 0) << run.output;
  return run.output;
}

TEST_F(CompletionTest, BashLoadsAndWalksTheTree) {
  ScriptFile script(completionScript(*tree.root, Shell::Bash));
  // Aliases are followed but not offered: plugins leads into plugin, while "pl" yields plugin
  // alone. After "--" no flags are offered, and the place of a flag's value, as after --host, gets
  // no offers. In "qel --no-pager push ''" the word push is not entered, so the root's commands
  // are offered.
  const std::pair<std::string, std::string> cases[] = {
      {"qel pl", "plugin\n"},
      {"qel c", "clone\ncommit\ncompletion\n"},
      {"qel -c a=b plugin ''", "install\nenable\nconfig\n"},
      {"qel plugins config ''", "set\nlist\n"},
      {"qel login --h", "--help\n--host\n"},
      {"qel plugin i --n", "--name\n"},
      {"qel plugin i u.git --n", "--name\n"},
      {"qel plugin i u.git ''", "\n"},
      {"qel plugin i u.git --name ''", "\n"},
      {"qel plugin i -- --n", "\n"},
      {"qel completion p", "powershell\n"},
      {"qel status ''", "\n"},
      {"qel --no-pager ''", "\n"},
      {"qel login --host ''", "\n"},
      {"qel --no-pager push ''", "login\nclone\npush\ncommit\nplugin\nhelp\ncompletion\n"},
      {"qel -- plugin ''", "\n"},
  };
  for (const auto& [words, offered] : cases) {
    EXPECT_EQ(bashComplete(script, "_qel_complete", words), offered) << words;
  }
}

TEST_F(CompletionTest, BashHandlesNamesThatAreNoIdentifiers) {
  CommandNode root("git-credential-qel", "qel credential helper");
  root.addCommand("get", "get credential");
  root.addCommand("store", "store credential");
  addDefaultCommands(root);
  ScriptFile script(completionScript(root, Shell::Bash));
  // Hyphens become underscores in the function name, while the command registered below keeps
  // them.
  EXPECT_EQ(bashComplete(script, "_git_credential_qel_complete", "git-credential-qel g"), "get\n");
  // complete -p prints the registration back. Its "-o default" lets bash fall back to file names
  // when the function offers nothing.
  ShellRun registered = runShell("bash --norc -c \"source '" + script.path() + "' && complete -p git-credential-qel\"");
  EXPECT_EQ(registered.output, "complete -o default -F _git_credential_qel_complete git-credential-qel\n");
}

TEST_F(CompletionTest, OtherShellsNameEveryCommandAndFlag) {
  const std::pair<Shell, const char*> shells[] = {{Shell::Zsh, "zsh"}, {Shell::Fish, "fish"}, {Shell::PowerShell, "pwsh"}};
  for (const auto& [shell, program] : shells) {
    SCOPED_TRACE(program);
    std::string script = completionScript(*tree.root, shell);
    for (const char* word : {"login", "plugin", "install", "get-plugin", "config", "list", "completion", "powershell",
                             "username", "log in to a corvan server"}) {
      EXPECT_NE(script.find(word), std::string::npos) << word;
    }
    // With -n, zsh and fish parse the script without running it. For PowerShell, or a shell that
    // is not installed, the word search above is the only check.
    if (shell != Shell::PowerShell && haveShell(program)) {
      ScriptFile file(script);
      ShellRun check = runShell(std::string(program) + " -n '" + file.path() + "'");
      EXPECT_EQ(check.status, 0) << check.output;
    }
  }
}

TEST_F(CompletionTest, QuotesTextsSafely) {
  // This text would end a string or run a command in a script that did not quote it.
  CommandNode& odd = tree.root->addCommand("odd", "it's $(touch /tmp/never) `x` \\ \"q\"");
  odd.flags().addString("path", 0, "", "a 'quoted' help");
  ScriptFile script(completionScript(*tree.root, Shell::Bash));
  EXPECT_EQ(bashComplete(script, "_qel_complete", "qel od"), "odd\n");
  EXPECT_EQ(bashComplete(script, "_qel_complete", "qel odd --p"), "--path\n");
  std::string fish = completionScript(*tree.root, Shell::Fish);
  // Inside fish's single quotes only the quote and the backslash need escaping, so each gets a
  // backslash in front.
  EXPECT_NE(fish.find(R"('it\'s $(touch /tmp/never) `x` \\ "q"')"), std::string::npos);
  std::string pwsh = completionScript(*tree.root, Shell::PowerShell);
  // PowerShell doubles the single quote instead and takes the backslash literally.
  EXPECT_NE(pwsh.find("'it''s $(touch /tmp/never) `x` \\ \"q\"'"), std::string::npos);
}

}  // namespace
}  // namespace qel::cli
