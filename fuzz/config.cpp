// The configuration file. Beyond not crashing: a file that reads is written back to a
// text that reads as the same configuration, and writing that again gives the same bytes.
#include <cstdlib>
#include <filesystem>

#include "config/codec.hpp"
#include "config/yaml_text.hpp"
#include "support.hpp"

namespace {

std::string home;

void removeHome() {
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
}

using qel::config::Value;

// Equal values, except that a non-text scalar whose text alone does not say so reads back
// as the same text: one the grammar cannot write plain (a control character in it) is
// written quoted as the last resort, and one that was non-text only by an explicit tag
// ("!!float abc") is written without the tag.
bool sameValue(const Value& a, const Value& b) {
  if (a.kind() == Value::Kind::Scalar && b.isText()) {
    const std::string& text = a.scalarText();
    return text == b.scalarText() && (!qel::config::isPlainSafe(text) || !qel::config::resolvesToNonText(text));
  }
  if (a.kind() != b.kind() || a.scalarText() != b.scalarText() || a.items().size() != b.items().size() ||
      a.entries().size() != b.entries().size()) {
    return false;
  }
  for (size_t i = 0; i < a.items().size(); ++i) {
    if (!sameValue(a.items()[i], b.items()[i])) return false;
  }
  for (auto ia = a.entries().begin(), ib = b.entries().begin(); ia != a.entries().end(); ++ia, ++ib) {
    if (ia->first != ib->first || !sameValue(ia->second, ib->second)) return false;
  }
  return true;
}

bool samePlugins(const std::map<std::string, qel::config::Plugin>& a,
                 const std::map<std::string, qel::config::Plugin>& b) {
  if (a.size() != b.size()) return false;
  for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
    if (ia->first != ib->first) return false;
    if (!sameValue(Value::map(ia->second.Settings), Value::map(ib->second.Settings))) return false;
  }
  return true;
}

bool sameConfig(const qel::config::Config& a, const qel::config::Config& b) {
  return a.Debug == b.Debug && a.Git.Path == b.Git.Path && a.Remotes == b.Remotes &&
         samePlugins(a.Plugins, b.Plugins) && a.Update.Disabled == b.Update.Disabled;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Passwords are written protected, with a key made in a home folder of the run's own.
  char folder[] = "/tmp/qel-fuzz-config-XXXXXX";
  if (::mkdtemp(folder) == nullptr || ::setenv("HOME", folder, 1) != 0) std::abort();
  home = folder;
  std::atexit(removeHome);
  qel::fuzz::captureLog(qel::log::Level::Warn);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qel;
  auto parsed = config::decodeConfig(fuzz::asText(data, size));
  if (!parsed) return 0;

  auto saved = config::encodeConfig(*parsed);
  fuzz::check(saved.has_value(), "a configuration that reads can be written", saved ? "" : saved.error().message());
  auto reread = config::decodeConfig(*saved);
  fuzz::check(reread.has_value(), "the written text reads", reread ? *saved : reread.error().message() + "\n" + *saved);
  fuzz::check(sameConfig(*parsed, *reread), "the written text reads as the same configuration", *saved);
  auto savedAgain = config::encodeConfig(*reread);
  fuzz::check(savedAgain && *savedAgain == *saved, "writing again gives the same bytes", *saved);
  return 0;
}
