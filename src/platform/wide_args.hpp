// The program's arguments on Windows, which arrive in UTF-16 (wmain), as UTF-8 text.
#pragma once

#ifdef _WIN32
#include <string>
#include <vector>

namespace qel::platform {

// argv[0] included.
std::vector<std::string> utf8Arguments(int argc, wchar_t** argv);

}  // namespace qel::platform
#endif
