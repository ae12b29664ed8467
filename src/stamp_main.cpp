// qel-stamp: for administrators. Copies an installer and appends the server settings
// block that the installer reads at its first run:
//   qel-stamp INSTALLER SETTINGS.json OUTPUT
// The settings are a JSON object with a "corvan" object (server, username, password) and
// optionally "source". The inputs are never modified.
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/error.hpp"
#include "cmd/installer_block.hpp"
#include "platform/platform.hpp"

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
  auto stamped = cmd::stampInstaller(std::move(image), json);
  if (!stamped) return base::fail(stamped.error().wrap(settings));
  return platform::writeFileAtomic(output, *stamped, 0755);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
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
