// Writes a generated impulse twice: as the encoded ".ewav" file of the data folder and as its plain ".wav"
// twin beside it, both 44100 Hz 32-bit float. Used by the generator's impulses and reverbs steps.
#pragma once

#include "kwxDatagenMath.h"
#include "kwxStagedFolder.h"

#include <string>
#include <vector>

// The key-table integer the data folder's impulses are encoded with.
constexpr int KWX_DATAGEN_ENCODING = 23;

// relativeName ends in ".ewav"; the twin takes the same name with ".wav". channels: 1 or 2 signals of equal
// length. Throws naming the file on a write error.
void kwxWriteImpulse(kwxStagedFolder& data, kwxStagedFolder& plain, const std::string& relativeName,
                     const std::vector<const kwxSignal*>& channels);

// The steps: every cabinet, and the reverbs.
void kwxWriteCabinetImpulses(kwxStagedFolder& data, kwxStagedFolder& plain);
void kwxWriteReverbImpulses(kwxStagedFolder& data, kwxStagedFolder& plain);
