// The preferences loader on arbitrary bytes, then the accessors on what was loaded.
#include "kwxFuzzFile.h"
#include "kwxPref/kwxPref.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = kwxFuzzWriteInput(data, size, "dat");
    kwxPref prefs(path);
    prefs.getInt("audio tech", 3);
    prefs.getText("audio configuration md5", "");
    prefs.setInt("audio device in", 1);
    prefs.setText("audio configuration md5", "x");
    prefs.setFileName("");
    return 0;
}
