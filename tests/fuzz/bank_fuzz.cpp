// The bank readers on arbitrary bytes: the preset manager's cache scan, program and bank loaders, and the
// whole-file bank reader of the bank edits.
#include "kwxAudioPlugin/engine/kwxBankEditing.h"
#include "kwxAudioPlugin/engine/kwxPresetManager.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Writes the input as the file of bank 3, then runs it through the manager's calls and through
// readBankFile. No results are checked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Made once per process, on the first input. The process ID in the name keeps parallel fuzzing
    // processes from overwriting each other's bank file.
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/kwxfuzz-banks-" + std::to_string(::getpid());
        ::mkdir(path.c_str(), 0700);
        ::mkdir((path + "/banks").c_str(), 0700);
        return path;
    }();
    kwxDataDir = folder;
    const std::string path = bankFilePathIn(folder, 3);
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    // Created only after the file is closed, so whatever it reads of bank 3 is the complete input.
    kwxPresetManager* pManager = createPresetManager(0);
    pManager->getCachedBankNames();
    for (const PresetNameEntry& entry : pManager->getCachedPresetNames(3))
        pManager->getPresetName(3, entry.iPresetID);
    pManager->getPresetIDNextPrev(3, 64, true);
    std::vector<std::uint8_t> bytes;
    BankRecordHead head{};
    // These IDs are asked for whether or not the name list held them, so lookups of absent
    // programs run too.
    for (int id : {0, 1, 5, 127})
        pManager->getPresetContent(3, id, bytes, &head);
    pManager->getBankContent(3, bytes);
    releasePresetManager(pManager);
    BankFileHeader header{};
    kwxBankRecords records;
    readBankFile(path, &header, &records);
    return 0;
}
