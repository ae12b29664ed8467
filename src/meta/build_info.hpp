// Build information fixed when the program is built.
#pragma once

namespace qel::meta {
extern const char* const Release;    // "v0.4.2"
extern const char* const BuildTime;  // RFC 3339 with offset
extern const char* const GitCommit;  // abbreviated source commit, may be empty
extern const char* const Platform;   // "linux/amd64", "windows/amd64"
}  // namespace qel::meta
