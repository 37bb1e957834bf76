#pragma once
// Secrets drawn from the system's random source.
#include <cstddef>
#include <string>

namespace qa::platform {

// `bytes` random bytes as lower-case hex (2 * bytes digits). Throws
// std::runtime_error when the system has no random source to give.
std::string random_hex(std::size_t bytes);

}  // namespace qa::platform
