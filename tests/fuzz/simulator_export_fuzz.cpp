// The circuit simulator's sweep export reader on arbitrary bytes: every run it gives must have a name, at most
// the run capacity of points, the two arrays of one length, finite values and no 0 Hz point; a name holds the
// base, at most the step text limit of characters (4 UTF-8 bytes each) and " ()".
#include "kwxModeling/analysis/kwxSimulatorExport.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<kwxSimulatorRun> runs = kwxParseSimulatorExport(data, size, "fuzz");
    if (runs.size() > kwxSimulatorExportRunLimit)
        std::abort();
    for (const kwxSimulatorRun& run : runs) {
        if (run.name.empty() || run.name.size() > 4 + 3 + 4 * kwxSimulatorStepTextLimit || run.frequencies.size() != run.levelsDb.size() ||
            run.frequencies.size() > kwxSimulatorRunCapacity || run.frequencies.empty())
            std::abort();
        for (std::size_t i = 0; i < run.frequencies.size(); ++i)
            if (!std::isfinite(run.frequencies[i]) || run.frequencies[i] == 0.0 || !std::isfinite(run.levelsDb[i]))
                std::abort();
    }
    return 0;
}
