// Global memory: fixed blocks whose handle is the block itself. Each block carries its size in
// a header before it, so that GlobalSize can bound whoever reads memory handed over with it.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/win_kernel.h"

namespace {

constexpr size_t kHeader = alignof(std::max_align_t);

unsigned char* HeaderOf(HGLOBAL memory) {
    return static_cast<unsigned char*>(memory) - kHeader;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
    if (bytes > static_cast<size_t>(-1) - kHeader - 1) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(kHeader + (bytes == 0 ? 1 : bytes)));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    if ((flags & GMEM_ZEROINIT) != 0) std::memset(block + kHeader, 0, bytes);
    return block + kHeader;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
    if (memory != nullptr) std::free(HeaderOf(memory));
    return nullptr;
}

size_t GlobalSize(HGLOBAL memory) {
    if (memory == nullptr) return 0;
    size_t bytes = 0;
    std::memcpy(&bytes, HeaderOf(memory), sizeof bytes);
    return bytes;
}
