// Writes the 32-bit float wave files that impulse tests load: plain through the writer's own float path, or
// encoded (".ewav": the data-encoding marker, then "fmt " and "data"). Tests only.
#pragma once

#include "kwxmmFileHandling/kwxmmFileHandling.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// interleaved: frames x channels samples; encoding > 0 encodes the data with that key-table integer. An empty
// plain file gets a "data" chunk of no bytes.
inline void kwxWriteTestWave(const std::string& path, const std::vector<float>& interleaved, int channels, int rate,
                             int encoding = 0)
{
    kwxmmFileHandling wave(path, KWX_MM_RIFF, true);
    if (encoding == 0 && !interleaved.empty()) {
        ASSERT_TRUE(wave.writeFloatWav(interleaved.data(), int(interleaved.size()) / channels, channels, rate));
        return;
    }
    if (encoding != 0) {
        ASSERT_TRUE(wave.writeDataEncodingMarker(encoding, ""));
    }
    std::uint8_t format[16] = {};
    auto put = [&](int at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            format[at + i] = std::uint8_t(value >> (8 * i));
    };
    put(0, 3, 2);
    put(2, std::uint32_t(channels), 2);
    put(4, std::uint32_t(rate), 4);
    put(8, std::uint32_t(rate * channels * 4), 4);
    put(12, std::uint32_t(channels * 4), 2);
    put(14, 32, 2);
    ASSERT_TRUE(wave.writeCompleteChunk(KWX_CHUNK_FMT, format, sizeof format));
    ASSERT_TRUE(wave.writeCompleteChunk(KWX_CHUNK_DATA, interleaved.data(), std::int64_t(interleaved.size()) * 4));
}
