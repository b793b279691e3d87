// 64-bit FNV-1a: a quick checksum that tells a damaged or cut file from a whole one, and a short
// name for a longer text. Not a defence against someone who wants a collision.
#pragma once

#include <cstdint>
#include <string_view>

inline uint64_t Fnv1a64(std::string_view bytes, uint64_t digest = 14695981039346656037ull) {
    for (unsigned char c : bytes) digest = (digest ^ c) * 1099511628211ull;
    return digest;
}
