// Cursors over stored bytes: fixed-width little-endian reads and writes that check the bytes left.
// Used by the record readers and writers of presets, chunks and parameter files, on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads fixed-width little-endian fields from (bytes, size). A read past the end reads nothing,
// leaves its target unchanged and marks the cursor failed; the flag stays set.
class kwxByteReader {
public:
    kwxByteReader(const void* pBytes, std::size_t size);

    bool readInt32(std::int32_t& value);
    bool readUInt32(std::uint32_t& value);
    bool readFloat(float& value);
    bool readDouble(double& value);
    bool readBytes(void* pTarget, std::size_t count);
    bool skip(std::size_t count);

    std::size_t position() const { return m_uPosition; }
    std::size_t remaining() const { return m_uSize - m_uPosition; }
    bool failed() const { return m_bFailed; }

private:
    bool take(std::size_t count, const std::uint8_t*& pAt);

    const std::uint8_t* m_pBytes;
    std::size_t m_uSize;
    std::size_t m_uPosition = 0;
    bool m_bFailed = false;
};

// Writes fixed-width little-endian fields into (bytes, size); a write past the end writes nothing and
// marks the cursor failed.
class kwxByteWriter {
public:
    kwxByteWriter(void* pBytes, std::size_t size);

    bool writeInt32(std::int32_t value);
    bool writeUInt32(std::uint32_t value);
    bool writeFloat(float value);
    bool writeDouble(double value);
    bool writeBytes(const void* pSource, std::size_t count);

    std::size_t position() const { return m_uPosition; }
    std::size_t remaining() const { return m_uSize - m_uPosition; }
    bool failed() const { return m_bFailed; }

private:
    bool take(std::size_t count, std::uint8_t*& pAt);

    std::uint8_t* m_pBytes;
    std::size_t m_uSize;
    std::size_t m_uPosition = 0;
    bool m_bFailed = false;
};
