// The cabinet module's stored parameter block: defaults and the field-by-field stored image.
#include "ConvolverParameters.h"

#include "Vo_miscCoreAccess.h"
#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxmmFileHandling/kwxUtf32Field.h"

void applyConvolverDefaults(ConvolverParameters& block)
{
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

void writeConvolverParameters(const ConvolverParameters& block, std::uint8_t* pImage)
{
    kwxByteWriter writer(pImage, kConvolverParametersBytes);
    writer.writeBytes(block.impulseName, sizeof block.impulseName);
    writer.writeInt32(block.relativeName);
    writer.writeInt32(block.forceDownsampling);
    writer.writeInt32(block.hiRes);
    writer.writeFloat(block.bassDB);
    writer.writeFloat(block.trebleDB);
    writer.writeFloat(block.stressA);
    writer.writeFloat(block.stressB);
    writer.writeBytes(block.reserved1052, sizeof block.reserved1052);
    writer.writeInt32(block.reserved1068);
    writer.writeInt32(block.reserved1072);
    writer.writeFloat(block.bassFrequencyHz);
    writer.writeFloat(block.trebleFrequencyHz);
    writer.writeFloat(block.reservedFrequencyHz1);
    writer.writeFloat(block.reservedFrequencyHz2);
    writer.writeBytes(block.reserved1092, sizeof block.reserved1092);
}

void readConvolverParameters(const std::uint8_t* pImage, ConvolverParameters& block)
{
    kwxByteReader reader(pImage, kConvolverParametersBytes);
    reader.readBytes(block.impulseName, sizeof block.impulseName);
    reader.readInt32(block.relativeName);
    reader.readInt32(block.forceDownsampling);
    reader.readInt32(block.hiRes);
    reader.readFloat(block.bassDB);
    reader.readFloat(block.trebleDB);
    reader.readFloat(block.stressA);
    reader.readFloat(block.stressB);
    reader.readBytes(block.reserved1052, sizeof block.reserved1052);
    reader.readInt32(block.reserved1068);
    reader.readInt32(block.reserved1072);
    reader.readFloat(block.bassFrequencyHz);
    reader.readFloat(block.trebleFrequencyHz);
    reader.readFloat(block.reservedFrequencyHz1);
    reader.readFloat(block.reservedFrequencyHz2);
    reader.readBytes(block.reserved1092, sizeof block.reserved1092);
}
