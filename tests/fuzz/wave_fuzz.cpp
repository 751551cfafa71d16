// The wave reader on arbitrary bytes, as RIFF and as Wave64: format queries, samples and the chunk walk.
#include "kwxFuzzFile.h"
#include "kwxmmFileHandling/kwxmmFileHandling.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = kwxFuzzWriteInput(data, size, "wav");
    for (int kind : {KWX_MM_RIFF, KWX_MM_WAVE64}) {
        kwxmmFileHandling wave(path, kind, false);
        wave.getChannels();
        wave.getSampleRate();
        std::int64_t frames = 0;
        wave.getFrameCount(&frames);
        int read = 0;
        delete[] wave.readSamplesAsFloat(100000, &read, KWX_CHUNK_DATA);
        delete[] wave.readSamplesAsFloat(1000, &read, KWX_CHUNK_EDAT);
        kwxmmFileHandling walker(path, kind, false);
        char* payload = nullptr;
        int bytes = 0, index = 0;
        for (int i = 0; i < 64 && walker.readNextChunk(&payload, &bytes, &index); ++i)
            delete[] payload;
    }
    return 0;
}
