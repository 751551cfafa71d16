#include "kwxModuleFile.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

namespace {
// A symbol of this module, so dladdr names the library that holds it and not the host program.
void moduleAnchor() {}
} // namespace

std::string kwxGetModuleFileName()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&moduleAnchor), &info) == 0 || info.dli_fname == nullptr)
        return {};
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved) != nullptr)
        return resolved;
    return info.dli_fname;
}
