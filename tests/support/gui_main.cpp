// Entry of the GUI test executable: a real GUI application object on this (the GUI) thread.
#include "kwxProcessState.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>

namespace {
class kwxTestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};
} // namespace

wxIMPLEMENT_APP_NO_MAIN(kwxTestApp);

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    kwxInstallProcessStateRestorer();
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (!wxEntryStart(argc, argv) || !wxTheApp)
        return 2;
    // The toolkit's default face, in which the controls draw their text (a font bunch with no face name), named
    // before any window asks for it: the generic "Sans" is whichever font the machine's font configuration
    // prefers (another sans-serif family installed takes it over), so the tests would draw in other fonts on
    // other machines.
    g_object_set(gtk_settings_get_default(), "gtk-font-name", "DejaVu Sans 10", nullptr);
    if (!wxTheApp->CallOnInit())
        return 2;
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
