// The parts of temporary and atomic files that are the same on every system.
#include "platform/platform.hpp"

namespace qel::platform {

Status AtomicFile::write(std::string_view data) { return temp_.write(data); }

Status writeFileAtomic(const std::string& path, std::string_view data, int mode) {
  TRY_ASSIGN(AtomicFile file, AtomicFile::open(path, mode));
  TRY(file.write(data));
  return file.commit();
}

}  // namespace qel::platform
