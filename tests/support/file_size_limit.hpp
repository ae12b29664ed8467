// A full disk for the length of a scope: writes past a file size fail with an error (the
// signal that would otherwise end the writer is ignored). Children started meanwhile
// inherit both, so the built executable meets the same full disk.
#pragma once

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>

namespace qel::testsupport {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &action_);
    ::getrlimit(RLIMIT_FSIZE, &limit_);
    rlimit small = limit_;
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &limit_);
    ::sigaction(SIGXFSZ, &action_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit limit_{};
  struct sigaction action_ {};
};

}  // namespace qel::testsupport
#endif
