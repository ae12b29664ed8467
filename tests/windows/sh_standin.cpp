// A stand-in for the `sh` that git for Windows starts its credential helpers and local
// transports through (`sh -c '<command> "$@"' <name> <args>...`), for the tests under wine,
// where no Windows shell exists. It knows only what git writes there: words split at blanks,
// '…' and "…" quoting, backslash escapes, and "$@" for the arguments after the name. The
// program runs with this process's standard handles and its exit status is passed back.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "support/command_line.hpp"
#include "platform/wide_args.hpp"
#include "platform/windows_support.hpp"

namespace {

using qel::platform::win::widen;

// What a "…" keeps a backslash in front of, as sh does.
bool escapableInDoubleQuotes(char c) { return c == '$' || c == '`' || c == '"' || c == '\\' || c == '\n'; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The words of a simple command line; nothing when it holds more than this stand-in knows.
std::optional<std::vector<std::string>> splitWords(const std::string& line, const std::vector<std::string>& positional) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (isBlank(c)) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else if (line.compare(i, 4, "\"$@\"") == 0 && !inWord &&
               (i + 4 == line.size() || isBlank(line[i + 4]))) {
      words.insert(words.end(), positional.begin(), positional.end());
      i += 3;
    } else if (c == '\'') {
      const size_t end = line.find('\'', i + 1);
      if (end == std::string::npos) return std::nullopt;
      word += line.substr(i + 1, end - i - 1);
      inWord = true;
      i = end;
    } else if (c == '"') {
      size_t j = i + 1;
      for (; j < line.size() && line[j] != '"'; ++j) {
        if (line[j] == '$' || line[j] == '`') return std::nullopt;
        if (line[j] == '\\' && j + 1 < line.size() && escapableInDoubleQuotes(line[j + 1])) ++j;
        word += line[j];
      }
      if (j == line.size()) return std::nullopt;
      inWord = true;
      i = j;
    } else if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
      inWord = true;
    } else if (std::string("|&;<>()$`*?[#~").find(c) != std::string::npos) {
      return std::nullopt;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

using qel::testing::quotedArgument;

int fail(const std::string& text, int status) {
  std::fprintf(stderr, "sh: %s\n", text.c_str());
  return status;
}

int run(const std::vector<std::string>& words) {
  const auto program = qel::platform::lookPath(words[0]);
  if (!program) return fail(words[0] + ": not found", 127);
  std::wstring commandLine = quotedArgument(widen(*program));
  for (size_t i = 1; i < words.size(); ++i) commandLine += L" " + quotedArgument(widen(words[i]));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Handed on explicitly: without them the program's output never reaches git.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(widen(*program).c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &info)) {
    return fail(words[0] + ": " + qel::platform::win::errorText(::GetLastError()), 126);
  }
  qel::platform::win::UniqueHandle process(info.hProcess);
  qel::platform::win::UniqueHandle thread(info.hThread);
  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD status = 1;
  ::GetExitCodeProcess(process.get(), &status);
  return static_cast<int>(status);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::vector<std::string> args = qel::platform::utf8Arguments(argc, argv);
  if (args.size() < 3 || args[1] != "-c") return fail("only sh -c COMMAND [NAME [ARGUMENT...]] is known here", 2);
  // After the command come $0 and then the arguments "$@" stands for.
  const std::vector<std::string> positional(args.size() > 4 ? args.begin() + 4 : args.end(), args.end());
  const auto words = splitWords(args[2], positional);
  if (!words) return fail("more than a simple command: " + args[2], 2);
  if (words->empty()) return 0;
  return run(*words);
}
