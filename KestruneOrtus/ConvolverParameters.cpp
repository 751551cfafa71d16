// The cabinet module's stored parameter block: defaults and the field-by-field stored image.
#include "ConvolverParameters.h"

#include "Vo_miscCoreAccess.h"
#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxmmFileHandling/kwxUtf32Field.h"

// Leaves reserved1052 and reserved1092 as they are, so the block should be zeroed or loaded
// beforehand: writeConvolverParameters stores those bytes too, and unset memory would end up in
// the preset.
void applyConvolverDefaults(ConvolverParameters& block)
{
    // The whole 1024-byte field is passed as room. The 17 characters of this name take 68 bytes at
    // four bytes each.
    stringToUtf32BE("Default 4x12.ewav", block.impulseName, sizeof block.impulseName);
    block.relativeName = KWX_ON_FLAG;
    block.forceDownsampling = 0;
    block.hiRes = 0;
    block.bassDB = 0.0f;
    block.trebleDB = 0.0f;
    block.stressA = 1.2f;
    block.stressB = 2.4f;
    block.reserved1068 = 0;
    block.reserved1072 = 0;
    block.bassFrequencyHz = 80.0f;
    block.trebleFrequencyHz = 4150.0f;
    block.reservedFrequencyHz1 = 7000.0f;
    block.reservedFrequencyHz2 = 80.0f;
}

namespace {

// The writer and the reader behind one set of names, so that both walk the fields in the same stored order.
struct ConvolverFieldWriter {
    // Held by reference because transferConvolverFields takes the adapter by value: the position
    // still advances in the caller's one cursor.
    kwxByteWriter& cursor;
    void bytes(const void* pSource, std::size_t count) { cursor.writeBytes(pSource, count); }
    void int32(std::int32_t value) { cursor.writeInt32(value); }
    void real(float value) { cursor.writeFloat(value); }
};

struct ConvolverFieldReader {
    kwxByteReader& cursor;
    void bytes(void* pTarget, std::size_t count) { cursor.readBytes(pTarget, count); }
    void int32(std::int32_t& value) { cursor.readInt32(value); }
    void real(float& value) { cursor.readFloat(value); }
};

// The stored image, field by field (offsets in the header's table).
template <class Fields, class Block>
void transferConvolverFields(Fields fields, Block& block)
{
    // The order of these calls is the stored format, so moving one shifts every later field in
    // both directions. The sizes add up to the image: 1024 + 7 * 4 = 1052, + 16 = 1068, + 2 * 4 =
    // 1076, + 4 * 4 = 1092, + 40 = 1132.
    fields.bytes(block.impulseName, sizeof block.impulseName);
    fields.int32(block.relativeName);
    fields.int32(block.forceDownsampling);
    fields.int32(block.hiRes);
    fields.real(block.bassDB);
    fields.real(block.trebleDB);
    fields.real(block.stressA);
    fields.real(block.stressB);
    fields.bytes(block.reserved1052, sizeof block.reserved1052);
    fields.int32(block.reserved1068);
    fields.int32(block.reserved1072);
    fields.real(block.bassFrequencyHz);
    fields.real(block.trebleFrequencyHz);
    fields.real(block.reservedFrequencyHz1);
    fields.real(block.reservedFrequencyHz2);
    fields.bytes(block.reserved1092, sizeof block.reserved1092);
}

} // namespace

void writeConvolverParameters(const ConvolverParameters& block, std::uint8_t* pImage)
{
    // The cursor's bound is the constant, not a measured size: pImage must have room for 1132
    // bytes.
    kwxByteWriter writer(pImage, kConvolverParametersBytes);
    transferConvolverFields(ConvolverFieldWriter{writer}, block);
}

// Replaces the whole block, reserved bytes included, so a block that is read and written again
// keeps them.
void readConvolverParameters(const std::uint8_t* pImage, ConvolverParameters& block)
{
    kwxByteReader reader(pImage, kConvolverParametersBytes);
    transferConvolverFields(ConvolverFieldReader{reader}, block);
}
