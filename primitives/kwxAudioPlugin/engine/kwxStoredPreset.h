// Preset exchange for modules whose block is one fixed-width stored record: a host's bytes laid over the start of
// the block's image, and a copy of the image for the host. Called from the modules' preset hooks, under the engine lock.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

// The first min(iSize, Size) bytes of pBlock replace the start of the block's stored image; the rest of the block
// keeps its values. write(block, bytes, size) and read(bytes, size, &block) are the record's own cursors.
template <std::size_t Size, class Block, class Write, class Read>
void overlayStoredPreset(Block& block, const void* pBlock, int iSize, Write write, Read read)
{
    std::uint8_t image[Size];
    write(block, image, sizeof image);
    const std::size_t count = std::min<std::size_t>(iSize > 0 ? static_cast<std::size_t>(iSize) : 0, sizeof image);
    std::memcpy(image, pBlock, count);
    read(image, sizeof image, &block);
}

// The block's stored image in a new array the caller deletes; null when memory runs out.
template <std::size_t Size, class Block, class Write>
unsigned char* copyStoredPreset(const Block& block, Write write)
{
    auto* pCopy = new (std::nothrow) unsigned char[Size];
    if (pCopy != nullptr)
        write(block, pCopy, Size);
    return pCopy;
}
