// Entry of the headless test executables: the toolkit's base library is initialised, no GUI.
#include "kwxProcessState.h"

#include <gtest/gtest.h>
#include <wx/init.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    kwxInstallProcessStateRestorer();
    wxInitializer toolkit;
    if (!toolkit.IsOk())
        return 2;
    return RUN_ALL_TESTS();
}
