// The module's impulse response as a wave file: about a second of settling, an impulse of 1.0 through one module
// under the engine lock, peak-normalised and trimmed at -48 dB, then written as a 32-bit float stereo wave that
// replaces any earlier file only when complete. The impulse-response dialog calls it on the GUI thread.
#pragma once

#include <wx/string.h>

class Vo_miscCoreAccess;
class kwxmmFileHandling;

// Renders the response: B = ceil(rate / 1024) silent blocks, then the impulse at frame 100 in B more blocks, two
// channels. Returns new[] interleaved stereo floats (left first) that the caller deletes, *pFrames frames of
// *pChannels (2) channels; the frames before the first and after the last frame whose channel average reaches
// -48 dB are cut. Null (*pFrames 0) when the rate is not usable, the memory cannot be had or the module
// answered non-finite samples (logged).
float* kwxRenderImpulseResponse(Vo_miscCoreAccess* pCore, int* pFrames, int* pChannels);

// The peak normalisation and the -48 dB trims of a rendered response, in place; returns the frames kept, which
// are moved to the front.
int kwxNormaliseAndTrimImpulse(float* pInterleaved, int iFrames);

// The file name a typed name is saved under: its extension replaced by, or extended with, "wav". Empty when
// nothing is left before the extension (".wav", ".txt", a folder): there is no name to save under.
wxString kwxImpulseWavePath(const wxString& typed);

enum class kwxImpulseWaveResult {
    Saved,
    CannotCreate, // the file could not be created: nothing written
    WriteFailed   // a write or the replacement failed: an earlier file is left as it was, no temporary remains
};

// The step that writes the samples into the open file (a seam for tests; null: kwxmmFileHandling::writeFloatWav).
using kwxImpulseWaveWriter = bool (*)(kwxmmFileHandling& file, const float* samples, int frames, int channels,
                                      int rate);

// Writes frames of interleaved stereo floats at the rate as a float wave file at path, through the file
// handler's step-wise replacement.
kwxImpulseWaveResult kwxWriteImpulseWave(const wxString& path, const float* pSamples, int iFrames, int iRate,
                                         kwxImpulseWaveWriter writer = nullptr);
