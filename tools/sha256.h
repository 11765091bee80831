// sha256.h: the SHA-256 digest, for tools that must name a secret without showing it.
#pragma once

#include <string>
#include <string_view>

/// The SHA-256 digest of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);
