// The program chunk reader on arbitrary bytes: header checks, the map count against the bytes present and the
// module record walk; every record handed out must lie inside the input.
#include "kwxAudioPlugin/engine/kwxProgramChunk.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool acceptAny(const char* pBytes, void*)
{
    return std::memcmp(pBytes, "KS2a", 4) == 0 || std::memcmp(pBytes, "KS3a", 4) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kwxProgramChunkView view;
    if (readProgramChunk(data, size, &acceptAny, nullptr, view) != kwxChunkReadResult::Read)
        return 0;
    for (const kwxProgramChunkModuleIn& module : view.modules) {
        if (module.pRecord == nullptr)
            continue;
        if (module.pRecord < data || module.iStoredSize < 0 || module.pRecord + module.iStoredSize > data + size)
            std::abort();
        volatile std::uint8_t sum = 0;
        for (std::int32_t i = 0; i < module.iStoredSize; ++i)
            sum = static_cast<std::uint8_t>(sum + module.pRecord[i]);
    }
    return 0;
}
