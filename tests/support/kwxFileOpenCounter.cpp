// The test executables define the C library's file-opening entries over the next definition (the sanitizer's or
// the C library's own), counting the calls of threads that hold a kwxThreadFileOpenCounter.
// The toolkit's flags ask for 64-bit file offsets, which rename open to open64 in the headers: here both names
// are defined, each for itself.
#undef _FILE_OFFSET_BITS
#include "kwxFileOpenCounter.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <cstdarg>
#include <cstdio>

namespace {

thread_local int t_iCounters = 0;
thread_local std::size_t t_uOpens = 0;
thread_local std::vector<std::string>* t_pPaths = nullptr;

void countOpen(const char* pPath)
{
    if (t_iCounters == 0)
        return;
    ++t_uOpens;
    if (t_pPaths != nullptr)
        t_pPaths->push_back(pPath != nullptr ? pPath : "");
}

template <typename F>
F next(const char* pName)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, pName));
}

mode_t modeOf(int flags, va_list args)
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

} // namespace

// A thread's paths are recorded while any of its counters lives (the first one made allocates the record).
kwxThreadFileOpenCounter::kwxThreadFileOpenCounter() : m_uStart(t_uOpens)
{
    if (t_pPaths == nullptr)
        t_pPaths = new std::vector<std::string>();
    ++t_iCounters;
}

kwxThreadFileOpenCounter::~kwxThreadFileOpenCounter()
{
    if (--t_iCounters == 0) {
        delete t_pPaths;
        t_pPaths = nullptr;
    }
}

std::size_t kwxThreadFileOpenCounter::count() const
{
    return t_uOpens - m_uStart;
}

std::vector<std::string> kwxThreadFileOpenCounter::paths() const
{
    return t_pPaths != nullptr ? *t_pPaths : std::vector<std::string>();
}

extern "C" {

int open(const char* pPath, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    countOpen(pPath);
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    return real(pPath, flags, mode);
}

int open64(const char* pPath, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    countOpen(pPath);
    static const auto real = next<int (*)(const char*, int, ...)>("open64");
    return real(pPath, flags, mode);
}

int openat(int dir, const char* pPath, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    countOpen(pPath);
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    return real(dir, pPath, flags, mode);
}

int openat64(int dir, const char* pPath, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    countOpen(pPath);
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat64");
    return real(dir, pPath, flags, mode);
}

int creat(const char* pPath, mode_t mode)
{
    countOpen(pPath);
    static const auto real = next<int (*)(const char*, mode_t)>("creat");
    return real(pPath, mode);
}

FILE* fopen(const char* pPath, const char* pMode)
{
    countOpen(pPath);
    static const auto real = next<FILE* (*)(const char*, const char*)>("fopen");
    return real(pPath, pMode);
}

FILE* fopen64(const char* pPath, const char* pMode)
{
    countOpen(pPath);
    static const auto real = next<FILE* (*)(const char*, const char*)>("fopen64");
    return real(pPath, pMode);
}

} // extern "C"
