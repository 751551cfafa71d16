// Entry of the plug-in test executable: a plain host program, with no toolkit of its own.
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

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
