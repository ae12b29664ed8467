/*
 * Builds the argument list by passing each UTF-16 entry of argv through win::narrow, in the order
 * given.
 */
#include "platform/wide_args.hpp"

#include "platform/windows_support.hpp"

namespace qel::platform {

std::vector<std::string> utf8Arguments(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  args.reserve(static_cast<size_t>(argc > 0 ? argc : 0));
  for (int i = 0; i < argc; ++i) args.push_back(win::narrow(argv[i]));
  return args;
}

}  // namespace qel::platform
