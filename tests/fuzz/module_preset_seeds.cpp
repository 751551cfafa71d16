// Writes the seeds of module_preset_fuzz: each catalogue module's default record, and every module record of the
// programs of a bank file (the factory bank), each as the target's input (selector byte, then the type 10 record).
// Usage: module_preset_seeds BANK_FILE OUTPUT_FOLDER   (run by hand when a module's record changes)
#include "kwxFuzzModules.h"

#include "kwxAudioPlugin/engine/kwxBankEditing.h"
#include "kwxAudioPlugin/engine/kwxProgramChunk.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Writes the selector byte and then the record. The bare index leaves bits 6 and 7 clear, which
// the target reads as a type 10 record on the float engine; this holds for indices up to 31.
bool writeSeed(const std::string& path, int index, const std::uint8_t* pRecord, std::size_t size)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    const std::uint8_t selector = static_cast<std::uint8_t>(index);
    const bool ok = std::fwrite(&selector, 1, 1, out) == 1 && std::fwrite(pRecord, 1, size, out) == size;
    // The close comes first so that it happens even after a failed write, and its own failure
    // counts, since buffered bytes may only be written then.
    return std::fclose(out) == 0 && ok;
}

bool acceptAnyId(const char*, void*)
{
    return true;
}

} // namespace

// Default records are written before the bank is read, so an unreadable bank still leaves those
// seeds in the folder.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BANK_FILE OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[2];
    auto& engine = kwxFuzzFloatEngine();
    int written = 0;
    bool ok = true;
    for (int index = 0; index < kwxFuzzModuleCount(); ++index) {
        std::unique_ptr<Vo_miscCoreAccess> module(kwxFuzzCreateModule(index, false));
        module->applyDefaultChannelMode();
        const int size = module->getPresetSize(KWX_MODULE_PRESET_TYPE_10);
        std::unique_ptr<unsigned char[]> record(module->getPreset(KWX_MODULE_PRESET_TYPE_10));
        // Once one seed fails, ok stays false, the later writes are skipped and the exit code is
        // 1.
        ok = ok && record && writeSeed(folder + "/" + module->getModuleName() + "-default", index, record.get(),
                                       static_cast<std::size_t>(size));
        ++written;
    }
    BankFileHeader header{};
    kwxBankRecords programs;
    if (!readBankFile(argv[1], &header, &programs)) {
        std::fprintf(stderr, "%s: not a bank file\n", argv[1]);
        return 1;
    }
    for (const BankRecord& program : programs) {
        kwxProgramChunkView view;
        // A program that does not parse is passed over without failing the run.
        if (readProgramChunk(program.data.data(), program.data.size(), acceptAnyId, nullptr, view)
            != kwxChunkReadResult::Read)
            continue;
        int position = 0;
        for (const kwxProgramChunkModuleIn& m : view.modules) {
            const int index = engine.findModuleCore(m.name.c_str());
            // The record is written under a type 10 selector, so only intact records of the
            // current chunk version whose module is in the catalogue are taken.
            if (m.state == kwxChunkRecordState::Intact && index >= 0 && view.iVersion == kProgramChunkVersion) {
                const std::string name = folder + "/" + m.name + "-program" + std::to_string(program.head.iPresetID)
                                         + "-" + std::to_string(position);
                ok = ok && writeSeed(name, index, m.pRecord, static_cast<std::size_t>(m.iStoredSize));
                ++written;
            }
            // Counts skipped modules too, so the suffix is the module's place in the program and a
            // module used twice gets two files: the second entry of program 12 ends in
            // -program12-1.
            ++position;
        }
    }
    std::printf("%d seeds written to %s\n", written, folder.c_str());
    return ok ? 0 : 1;
}
