/*
 * Turns values into little-endian bytes and back, one byte at a time, so the stored form does not
 * depend on the host's byte order. Each read or write first claims its bytes through take(), which
 * checks the room left and moves the position, and it touches the buffer only when that succeeds.
 * A refused claim sets the failed flag, which refuses later claims too, so a caller may run
 * through a whole record and test failed() once at the end.
 */
#include "kwxByteCursor/kwxByteCursor.h"

#include <bit>
#include <cstring>

namespace {

std::uint64_t loadLittleEndian(const std::uint8_t* pAt, int count)
{
    std::uint64_t value = 0;
    // Starts at the highest byte, so each shift moves it up: 01 02 00 00 gives 0, 0, 2 and then
    // 0x0201, which is 513.
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | pAt[i];
    return value;
}

void storeLittleEndian(std::uint8_t* pAt, std::uint64_t value, int count)
{
    for (int i = 0; i < count; ++i) {
        pAt[i] = static_cast<std::uint8_t>(value & 0xFFu);
        value >>= 8;
    }
}

} // namespace

// A null pointer counts as zero bytes, so a claim of one byte or more fails.
kwxByteReader::kwxByteReader(const void* pBytes, std::size_t size)
    : m_pBytes(static_cast<const std::uint8_t*>(pBytes)), m_uSize(pBytes ? size : 0)
{
}

bool kwxByteReader::take(std::size_t count, const std::uint8_t*& pAt)
{
    // The position moves only by a count that fits, so remaining() cannot wrap below zero. With 3
    // bytes left, a 4-byte read fails and the position stays.
    if (m_bFailed || count > remaining()) {
        m_bFailed = true;
        return false;
    }
    pAt = m_pBytes + m_uPosition;
    m_uPosition += count;
    return true;
}

bool kwxByteReader::readUInt32(std::uint32_t& value)
{
    const std::uint8_t* pAt = nullptr;
    if (!take(4, pAt))
        return false;
    value = static_cast<std::uint32_t>(loadLittleEndian(pAt, 4));
    return true;
}

bool kwxByteReader::readInt32(std::int32_t& value)
{
    std::uint32_t raw = 0;
    if (!readUInt32(raw))
        return false;
    value = static_cast<std::int32_t>(raw);
    return true;
}

bool kwxByteReader::readFloat(float& value)
{
    std::uint32_t raw = 0;
    if (!readUInt32(raw))
        return false;
    value = std::bit_cast<float>(raw);
    return true;
}

bool kwxByteReader::readDouble(double& value)
{
    const std::uint8_t* pAt = nullptr;
    if (!take(8, pAt))
        return false;
    value = std::bit_cast<double>(loadLittleEndian(pAt, 8));
    return true;
}

bool kwxByteReader::readBytes(void* pTarget, std::size_t count)
{
    const std::uint8_t* pAt = nullptr;
    if (!take(count, pAt))
        return false;
    // A zero count may come with null pointers, which memcpy does not allow even for no bytes.
    if (count > 0)
        std::memcpy(pTarget, pAt, count);
    return true;
}

bool kwxByteReader::skip(std::size_t count)
{
    const std::uint8_t* pAt = nullptr;
    return take(count, pAt);
}

kwxByteWriter::kwxByteWriter(void* pBytes, std::size_t size)
    : m_pBytes(static_cast<std::uint8_t*>(pBytes)), m_uSize(pBytes ? size : 0)
{
}

bool kwxByteWriter::take(std::size_t count, std::uint8_t*& pAt)
{
    if (m_bFailed || count > remaining()) {
        m_bFailed = true;
        return false;
    }
    pAt = m_pBytes + m_uPosition;
    m_uPosition += count;
    return true;
}

bool kwxByteWriter::writeUInt32(std::uint32_t value)
{
    std::uint8_t* pAt = nullptr;
    if (!take(4, pAt))
        return false;
    storeLittleEndian(pAt, value, 4);
    return true;
}

bool kwxByteWriter::writeInt32(std::int32_t value)
{
    return writeUInt32(static_cast<std::uint32_t>(value));
}

bool kwxByteWriter::writeFloat(float value)
{
    return writeUInt32(std::bit_cast<std::uint32_t>(value));
}

bool kwxByteWriter::writeDouble(double value)
{
    std::uint8_t* pAt = nullptr;
    if (!take(8, pAt))
        return false;
    storeLittleEndian(pAt, std::bit_cast<std::uint64_t>(value), 8);
    return true;
}

bool kwxByteWriter::writeBytes(const void* pSource, std::size_t count)
{
    std::uint8_t* pAt = nullptr;
    if (!take(count, pAt))
        return false;
    if (count > 0)
        std::memcpy(pAt, pSource, count);
    return true;
}
