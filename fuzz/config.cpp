// The configuration file. Beyond not crashing: a file that reads is written back to a
// text that reads as the same configuration, and writing that again gives the same bytes.
#include <cstdlib>
#include <filesystem>

#include "config/codec.hpp"
#include "support.hpp"

namespace {

std::string home;

void removeHome() {
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
}

bool sameConfig(const qel::config::Config& a, const qel::config::Config& b) {
  return a.Debug == b.Debug && a.Git.Path == b.Git.Path && a.Remotes == b.Remotes && a.Plugins == b.Plugins &&
         a.Update.Disabled == b.Update.Disabled;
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
  fuzz::check(sameConfig(*reread, *parsed), "the written text reads as the same configuration", *saved);
  auto savedAgain = config::encodeConfig(*reread);
  fuzz::check(savedAgain && *savedAgain == *saved, "writing again gives the same bytes", *saved);
  return 0;
}
