// A binary plugin's "list-method" output. Beyond not crashing: the names are exactly the
// non-empty lines, verbatim and in order.
#include "plugin/plugin.hpp"
#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qel;
  const std::string_view listing = fuzz::asText(data, size);
  const auto names = plugin::parseMethodListing(listing);
  std::vector<std::string> lines;
  for (auto& line : fuzz::split(listing, '\n')) {
    if (!line.empty()) lines.push_back(std::move(line));
  }
  fuzz::check(names == lines, "the names are the non-empty lines");
  return 0;
}
