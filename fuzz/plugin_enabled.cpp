// A repository's QEL_PLUGINS list. Beyond not crashing: the names are the non-empty lines
// not starting with "#", and a list written the way the tool saves it (sorted, one per
// line) reads back to the same names.
#include <set>

#include "plugin/repo.hpp"
#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qel;
  const auto names = plugin::parseEnabledList(fuzz::asText(data, size));
  for (const auto& name : names) {
    fuzz::check(!name.empty() && name[0] != '#' && name.find('\n') == std::string::npos, "a name is one line",
                name);
  }
  const std::set<std::string> enabled(names.begin(), names.end());
  std::string saved;
  for (const auto& name : enabled) saved += name + "\n";
  const auto reread = plugin::parseEnabledList(saved);
  fuzz::check(reread == std::vector<std::string>(enabled.begin(), enabled.end()), "a saved list reads back");
  return 0;
}
