// The text and ini reader on arbitrary bytes: detection, decoding, line splitting and the ini queries.
#include "kwxFuzzFile.h"
#include "kwxTextFile/kwxTextFile.h"

#include <cstdint>

// Opens the fuzz input as an ini file twice, first without and then with UTF-8 forced, and runs
// the queries and edits on each opened file. Results are ignored, so a finding is a crash or a
// sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = kwxFuzzWriteInput(data, size, "ini");
    for (bool bForceUtf8 : {false, true}) {
        kwxTextFile file;
        file.setForceUtf8(bForceUtf8);
        // An input that does not open in one mode is still tried in the other.
        if (!file.Open(path))
            continue;
        std::string value;
        file.getSectionValue("options", "qualitymode", &value, true);
        file.getSectionValue("", "unit_height", &value, false);
        int number = 0;
        file.getIntValue("unit_height", &number);
        file.getValue("log", "false");
        file.replaceValue("log", "true");
        file.removeValue("qualitymode");
        file.appendValue("k", "v");
        file.getAllText();
    }
    return 0;
}
