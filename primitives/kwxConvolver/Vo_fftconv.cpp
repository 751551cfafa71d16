// The impulse record's stored form, field by field (layout beside the record in Vo_fftconv.h).
#include "Vo_fftconv.h"

#include "kwxByteCursor/kwxByteCursor.h"

bool readFFTConvolverParameters(kwxByteReader& reader, FFTConvolverParameters& params)
{
    // Checked before the first read, so a short block fails with the cursor unmoved: 256 + 4 + 4 +
    // 4 + 68 = 336 bytes.
    if (reader.remaining() < kFFTConvolverParametersBytes)
        return false;
    // Filled aside and copied only when complete, which keeps the caller's record intact on
    // failure.
    FFTConvolverParameters read {};
    bool ok = reader.readBytes(read.fileName, sizeof read.fileName);
    // The order of these calls is the stored layout; after a failure the && skips the remaining
    // reads.
    ok = ok && reader.readInt32(read.relativePath);
    ok = ok && reader.readInt32(read.halfRate);
    ok = ok && reader.readFloat(read.mix);
    ok = ok && reader.readBytes(read.reserved, sizeof read.reserved);
    if (!ok)
        return false;
    params = read;
    return true;
}

bool writeFFTConvolverParameters(kwxByteWriter& writer, const FFTConvolverParameters& params)
{
    // A record that does not fit whole is refused before any byte is written.
    if (writer.remaining() < kFFTConvolverParametersBytes)
        return false;
    bool ok = writer.writeBytes(params.fileName, sizeof params.fileName);
    ok = ok && writer.writeInt32(params.relativePath);
    ok = ok && writer.writeInt32(params.halfRate);
    ok = ok && writer.writeFloat(params.mix);
    ok = ok && writer.writeBytes(params.reserved, sizeof params.reserved);
    return ok;
}
