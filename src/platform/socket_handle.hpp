// A socket as the platform functions take it. Wide enough for both systems' kinds: an
// int descriptor on Linux, a pointer-sized SOCKET on Windows (whose invalid value,
// all bits set, reads as -1 here as on Linux).
#pragma once

#include <cstdint>

namespace vorn::platform {

using SocketHandle = std::intptr_t;

}  // namespace vorn::platform
