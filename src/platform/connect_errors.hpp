// The system's numbers for the ways a connection fails that the tool names in words: a
// refused connection and an unreachable network or host (Winsock's own on Windows).
#pragma once

#ifndef _WIN32
#include <cerrno>
#endif

namespace qel::platform {

#ifdef _WIN32
inline constexpr long kConnectionRefused = 10061;
inline constexpr long kNetworkUnreachable = 10051;
inline constexpr long kHostUnreachable = 10065;
#else
inline constexpr long kConnectionRefused = ECONNREFUSED;
inline constexpr long kNetworkUnreachable = ENETUNREACH;
inline constexpr long kHostUnreachable = EHOSTUNREACH;
#endif

}  // namespace qel::platform
