// kwx_datagen <data folder> [part...]: writes the parts of the data folder (all, in table order, when
// none is named). On failure one line names the file and the status is 1.
#include "kwxDatagenParts.h"
#include "kwxStagedFolder.h"

#include <wx/init.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

// The font library keeps its configuration and caches until the process ends; in a sanitizer build the leak
// checker would count them and fail the build's data step. Only that library's allocations are excused.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}

#ifndef KWX_DATAGEN_DOCS_DIR
#define KWX_DATAGEN_DOCS_DIR "docs"
#endif

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kwx_datagen <data folder> [part...]\n");
        return 1;
    }
    wxInitializer toolkit;
    if (!toolkit.IsOk()) {
        std::fprintf(stderr, "kwx_datagen: the toolkit could not start\n");
        return 1;
    }
    const kwxDatagenContext context{std::filesystem::path(argv[1]), std::filesystem::path(KWX_DATAGEN_DOCS_DIR)};
    std::vector<std::string> wanted(argv + 2, argv + argc);
    for (const std::string& name : wanted) {
        bool bKnown = false;
        for (const kwxDatagenPart& part : kwxDatagenParts())
            bKnown = bKnown || name == part.name;
        if (!bKnown) {
            std::fprintf(stderr, "kwx_datagen: no part named %s\n", name.c_str());
            return 1;
        }
    }
    try {
        for (const kwxDatagenPart& part : kwxDatagenParts()) {
            bool bRun = wanted.empty();
            for (const std::string& name : wanted)
                bRun = bRun || name == part.name;
            if (bRun)
                part.run(context);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kwx_datagen: %s\n", error.what());
        return 1;
    }
    return 0;
}
