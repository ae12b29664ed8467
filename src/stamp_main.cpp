// qel-stamp: for administrators. Copies an installer and appends the server settings
// block that the installer reads at its first run:
//   qel-stamp INSTALLER SETTINGS.json OUTPUT
// The settings are a JSON object with a "corvan" object (server, username, password) and
// optionally "source". The inputs are never modified.
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/error.hpp"
#include "install/installer_block.hpp"
#include "platform/platform.hpp"
#include "platform/wide_args.hpp"

namespace {

using namespace qel;

base::Status stamp(const std::string& installer, const std::string& settings, const std::string& output) {
  for (const auto& input : {installer, settings}) {
    if (output == input || platform::sameFile(output, input)) {
      return base::fail(fmt::format("the output {} must not be one of the inputs", output));
    }
  }
  TRY_ASSIGN(std::string image, platform::readFile(installer));
  TRY_ASSIGN(std::string json, platform::readFile(settings));
  auto stamped = install::stampInstaller(std::move(image), json);
  if (!stamped) return base::fail(stamped.error().wrap(settings));
  return platform::writeFileAtomic(output, *stamped, 0755);
}

int run(std::vector<std::string> args) {
  auto err = platform::standardError();
  if (args.size() != 3) {
    err->write("usage: qel-stamp INSTALLER SETTINGS.json OUTPUT\n");
    return 2;
  }
  if (auto done = stamp(args[0], args[1], args[2]); !done) {
    err->write("qel-stamp: " + done.error().message() + "\n");
    return 1;
  }
  return 0;
}

}  // namespace

// The entry itself stays here, chosen when the program is built: its name and form are the
// system's (the platform library is linked by every test, each with an entry of its own).
#ifdef _WIN32
// Windows hands over the command line in UTF-16; inside, all text is UTF-8.
int wmain(int argc, wchar_t** argv) {
  auto args = platform::utf8Arguments(argc, argv);
  if (!args.empty()) args.erase(args.begin());
  return run(std::move(args));
}
#else
int main(int argc, char** argv) { return run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc)); }
#endif
