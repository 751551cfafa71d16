// The factory bank: the programs a new installation starts with, each built through a product engine from the
// catalogue's modules and stored as that engine writes it. Run by the data-folder generator on its one thread.
#pragma once

#include "kwxAudioPlugin/engine/kwxBankEditing.h"

#include <filesystem>
#include <string>
#include <vector>

constexpr int KWX_FACTORY_BANK_ID = 0;
constexpr const char* KWX_FACTORY_BANK_NAME = "Factory";
// The cabinet every amplifier without a cabinet of its own plays through.
constexpr const char* KWX_FACTORY_DEFAULT_CABINET = "Default 4x12.ewav";

enum class kwxFactoryValueKind {
    Float,
    Bool,
    Int,
    // The cabinet's impulse: the named file, or (no name) the default cabinet of the nearest amplifier before
    // the cabinet, set relative to the impulses folder.
    Cabinet,
};

// One stock parameter of a module, set through the module's own setter of its kind.
struct kwxFactorySetting {
    int iStockId;
    kwxFactoryValueKind kind;
    float fValue;
    const char* pText;
};

struct kwxFactoryModule {
    const char* catalogueName;
    std::vector<kwxFactorySetting> settings;
};

struct kwxFactoryProgram {
    const char* name;
    float fInputDb;
    // The output level as written; a program whose level is measured is then trimmed to its loudness.
    float fOutputDb;
    std::vector<kwxFactoryModule> chain;
    bool bMeasureLevel = true;
};

// The programs in program order.
const std::vector<kwxFactoryProgram>& kwxFactoryPrograms();

// Builds every program of the list in an engine at 48000 Hz that reads impulses and reverbs from dataFolder and
// keeps its own files in scratch (made and removed here); each chunk is read back into a fresh engine and must be
// written again byte for byte. A program whose level is measured plays the bank's phrase at three DI levels and
// gets the output trim that sets its loudness within the headroom. Throws kwxDatagenError naming the program and
// the cause: a module missing from the catalogue, a value a module refuses or does not keep, an impulse that does
// not load, a program that plays silence or values that are not finite, any message box.
kwxBankRecords kwxBuildFactoryBank(const std::vector<kwxFactoryProgram>& programs,
                                   const std::filesystem::path& dataFolder, const std::filesystem::path& scratch);

// The bank file's header: version 2, the factory id and name.
BankFileHeader kwxFactoryBankHeader();
