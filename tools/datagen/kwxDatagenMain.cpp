// kwx_datagen <data folder> [step...]: writes the data folder by steps (all, in table order, when
// none is named). On failure one line names the file and the status is 1.
#include "kwxDatagenSteps.h"
#include "kwxStagedFolder.h"

#include <wx/init.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

// The font library keeps its configuration and caches until the process ends, and the text layout library
// reads that configuration on a thread of its own, synchronised inside libraries the sanitizers do not see.
// In a sanitizer build the checkers would count both and fail the build's data step: only these libraries'
// own allocations and accesses are excused.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}

extern "C" const char* __tsan_default_suppressions()
{
    return "race:libfontconfig.so\nrace:libglib-2.0.so\nrace:libpango-1.0.so\nrace:libpangoft2-1.0.so\n"
           "called_from_lib:libfontconfig.so\n";
}

extern "C" const char* __tsan_default_options()
{
    return "print_suppressions=0";
}

#ifndef KWX_DATAGEN_DOCS_DIR
#define KWX_DATAGEN_DOCS_DIR "docs"
#endif

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kwx_datagen <data folder> [step...]\n");
        return 1;
    }
    wxInitializer toolkit;
    if (!toolkit.IsOk()) {
        std::fprintf(stderr, "kwx_datagen: the toolkit could not start\n");
        return 1;
    }
    // "build/data/" names the same folder as "build/data".
    std::filesystem::path dataFolder = std::filesystem::path(argv[1]).lexically_normal();
    if (!dataFolder.has_filename())
        dataFolder = dataFolder.parent_path();
    const kwxDatagenContext context{dataFolder, std::filesystem::path(KWX_DATAGEN_DOCS_DIR)};
    std::vector<std::string> wanted(argv + 2, argv + argc);
    for (const std::string& name : wanted) {
        bool bKnown = false;
        for (const kwxDatagenStep& step : kwxDatagenSteps())
            bKnown = bKnown || name == step.name;
        if (!bKnown) {
            std::fprintf(stderr, "kwx_datagen: no step named %s\n", name.c_str());
            return 1;
        }
    }
    try {
        for (const kwxDatagenStep& step : kwxDatagenSteps()) {
            bool bRun = wanted.empty();
            for (const std::string& name : wanted)
                bRun = bRun || name == step.name;
            if (bRun)
                step.run(context);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kwx_datagen: %s\n", error.what());
        return 1;
    }
    return 0;
}
