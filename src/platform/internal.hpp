// Pieces shared by the POSIX and Windows files of the platform layer that do not touch
// the system themselves.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace qel::platform {
class TempFile;
}  // namespace qel::platform

namespace qel::platform::detail {

// "op path: reason", the form of every error the system reports about a file.
base::Error operationError(std::string_view op, std::string_view path, std::string_view reason);

// A temporary-file pattern split at its last "*": the random part goes between.
struct NamePattern {
  std::string prefix;
  std::string suffix;
};
base::Result<NamePattern> splitNamePattern(std::string_view pattern);
// Random bytes as small letters and digits, for a file name.
std::string namePart(const unsigned char* bytes, size_t count);
// A random part for a new file's name, from the system's generator.
std::string randomNamePart();

// One try at making a file under a fresh name: the file, a failure, or nothing when the name
// was taken and the next name should be tried.
using FreshNameAttempt = std::function<std::optional<base::Result<TempFile>>(std::string path)>;
// Tries names made from the pattern (its "*" replaced by a random part) in dir, or in the
// temporary folder when dir is empty, until one is not taken; gives up after 100.
base::Result<TempFile> withFreshName(const std::string& dir, std::string_view pattern, const FreshNameAttempt& make);

// Reads up to a line feed one byte at a time, so that nothing after the line is taken from
// input that others read later. readByte gives true for a byte, false at the end; a
// carriage return before the line feed is dropped. Nothing at all before the end is "EOF".
base::Result<std::string> readLineWith(const std::function<base::Result<bool>(char&)>& readByte);

// The entries of an environment list that dedupeEnvironment keeps, in their order: the
// last of each name. A child's line points at these entries rather than copying them.
std::vector<const std::string*> keptEnvironmentEntries(const std::vector<std::string>& env);

}  // namespace qel::platform::detail
