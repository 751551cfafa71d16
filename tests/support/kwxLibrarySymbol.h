// Where a loaded library keeps one of its own symbols that it does not export, found through the symbol table of
// its file: for test hosts that read a plug-in's internal counters. Any thread.
#pragma once

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// The address in this process of the symbol `name` that the library loaded from `path` (its dlopen handle)
// defines; null when its file lists no such symbol (a stripped library) or the system's symbol lister cannot run.
inline void* kwxLibrarySymbol(void* pLibrary, const std::string& path, const char* name)
{
    link_map* pMap = nullptr;
    if (pLibrary == nullptr || ::dlinfo(pLibrary, RTLD_DI_LINKMAP, &pMap) != 0 || pMap == nullptr)
        return nullptr;
    const std::string command = "nm --defined-only '" + path + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return nullptr;
    // Each line: the value in hex, the symbol's type letter, its name.
    char line[1024];
    while (std::fgets(line, sizeof(line), pipe.get()) != nullptr) {
        char* pEnd = nullptr;
        const unsigned long long value = std::strtoull(line, &pEnd, 16);
        if (pEnd == line || pEnd[0] != ' ' || pEnd[1] == '\0' || pEnd[2] != ' ')
            continue;
        std::string symbol(pEnd + 3);
        while (!symbol.empty() && (symbol.back() == '\n' || symbol.back() == '\r'))
            symbol.pop_back();
        if (symbol == name)
            return reinterpret_cast<void*>(pMap->l_addr + static_cast<ElfW(Addr)>(value));
    }
    return nullptr;
}
