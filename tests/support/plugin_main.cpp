// Entry of the plug-in test executable: a plain host program, with no toolkit of its own.
#include "kwxChildProcess.h"

#include <gtest/gtest.h>

// The font library that a plug-in's editor loads keeps its configuration and caches until the process ends
// (the data-folder generator excuses it the same way): only its own allocations are excused from the leak
// check of the sanitizer build.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}

// The font library keeps its configuration and caches until the process ends, and the text layout library
// reads that configuration on a thread of its own; GLib and GIO run the toolkit's look-ups on worker threads.
// They synchronise inside libraries the thread checker does not see (the data-folder generator excuses the
// same): only these libraries' own accesses are excused.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libfontconfig.so\nrace:libglib-2.0.so\nrace:libgio-2.0.so\nrace:libpango-1.0.so\n"
           "race:libpangoft2-1.0.so\ncalled_from_lib:libfontconfig.so\n";
}

extern "C" const char* __tsan_default_options()
{
    return "print_suppressions=0";
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A test's role in a process of its own runs in place of the tests.
    if (int code = 0; kwxRunChildRoleIfAsked(code))
        return code;
    return RUN_ALL_TESTS();
}
