/*
 * Sets, reads and writes the stored tonestack record. readFrom and writeTo pass the fields in the
 * same order, which is the stored format, so a change to one needs the same change in the other.
 * Reading fills a local copy that replaces the record only when every field arrived; otherwise the
 * defaults are loaded.
 */
#include "kwxModeling/kwxcTonestackParameters.h"

#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxLog/kwxLog.h"
#include "kwxModeling/kwxTonestackModels.h"

void TonestackParameters::loadDefaults(TonestackParameters* record, std::int32_t model)
{
    *record = TonestackParameters();
    record->fBass = 5.0f;
    record->fMid = 5.0f;
    record->fTreble = 5.0f;
    record->iModel = model;
}

bool TonestackParameters::readFrom(kwxByteReader& reader)
{
    // Taken before the first read so that the warning reports the size the record started with.
    const std::size_t available = reader.remaining();
    TonestackParameters stored;
    bool ok = reader.readFloat(stored.fBass) && reader.readFloat(stored.fMid) && reader.readFloat(stored.fTreble)
              && reader.readFloat(stored.fReserved12) && reader.readInt32(stored.iModel)
              && reader.readInt32(stored.iReservedSwitch) && reader.readFloat(stored.fReserved24);
    // Once a read has failed, ok stays false and the short circuit skips the remaining words.
    for (std::uint32_t& word : stored.uReserved)
        ok = ok && reader.readUInt32(word);
    if (!ok) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_WARNING,
               "Tonestack record is short (%u of %u bytes): using the defaults", static_cast<unsigned>(available),
               static_cast<unsigned>(STORED_SIZE));
        loadDefaults(this, TONESTACK_NONE);
        return false;
    }
    *this = stored;
    return true;
}

bool TonestackParameters::writeTo(kwxByteWriter& writer) const
{
    bool ok = writer.writeFloat(fBass) && writer.writeFloat(fMid) && writer.writeFloat(fTreble)
              && writer.writeFloat(fReserved12) && writer.writeInt32(iModel) && writer.writeInt32(iReservedSwitch)
              && writer.writeFloat(fReserved24);
    for (std::uint32_t word : uReserved)
        ok = ok && writer.writeUInt32(word);
    return ok;
}
