// Entry of the headless test executables: the toolkit's base library is initialised, no GUI. The shared stores'
// ThreadSanitizer build (KWX_TEST_STORES_ONLY) holds no rack, so it restores no process state.
#ifndef KWX_TEST_STORES_ONLY
#include "kwxProcessState.h"
#endif

#include "kwxChildProcess.h"

#include <gtest/gtest.h>
#include <wx/init.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
#ifndef KWX_TEST_STORES_ONLY
    // Each test leaves the process as it found it (log, caption, data folder, skin, floating-point modes).
    kwxInstallProcessStateRestorer();
#endif
    wxInitializer toolkit;
    if (!toolkit.IsOk())
        return 2;
    // A test's role in a process of its own runs in place of the tests.
    if (int code = 0; kwxRunChildRoleIfAsked(code))
        return code;
    return RUN_ALL_TESTS();
}
