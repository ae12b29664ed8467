// The settings block appended to an installer. The input is read three ways: as the tail
// of an installer file (marker search, then payload), as a payload alone, and as the
// settings an administrator stamps onto an installer. Beyond not crashing: a stamped
// installer's block is found where it was put, stamping again replaces it rather than
// adding a second one, and the block reads back to the stamped server.
#include "install/installer_block.hpp"
#include "corvan/json_lookup.hpp"
#include "support.hpp"

namespace {

void readBlock(std::string_view payload) {
  auto extra = qel::install::parseExtraConfig(payload);
  if (!extra) return;
  qel::platform::BufferStream out;
  auto remote = qel::install::convertRemote(*extra, out);
  if (extra->Corvan) {
    qel::fuzz::check(remote.has_value() == out.data().empty(), "a server that cannot be used is reported");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qel;
  const std::string_view input = fuzz::asText(data, size);

  if (auto offset = install::findMarker(input, 0, input.size())) {
    fuzz::check(*offset > 0 && *offset < input.size(), "the marker lies inside the file");
    readBlock(input.substr(*offset + install::installerMarker().size()));
  }
  readBlock(input);

  const std::string image = "\x7f" "ELF installer image";
  auto stamped = install::stampInstaller(image, input);
  if (!stamped) return 0;
  auto found = install::findMarker(*stamped, 0, stamped->size());
  fuzz::check(found && *found == image.size(), "the block is found where it was put");
  auto again = install::stampInstaller(*stamped, input);
  fuzz::check(again && *again == *stamped, "stamping again replaces the block");
  auto extra = install::parseExtraConfig(std::string_view(*stamped).substr(*found + install::installerMarker().size()));
  if (extra) fuzz::check(extra->Corvan.has_value(), "the stamped server reads back");
  return 0;
}
