// The standalone program's entry: refuses to start without a display, then hands over to the toolkit.
#include "kwxLiveApp.h"

#include <X11/Xlib.h>
#include <wx/app.h>

#include <cstdio>
#include <cstdlib>

wxIMPLEMENT_APP_NO_MAIN(MyApp);

namespace {

bool hasEnvironment(const char* pName)
{
    const char* pValue = std::getenv(pName);
    return pValue != nullptr && *pValue != '\0';
}

// An X display named in DISPLAY must open (the toolkit's own start-up would only abort); a Wayland session is
// left to the toolkit. The probe's connection stays open until the toolkit has its own: an X server with no
// other client resets when its last client leaves, and the toolkit's connection could meet that reset.
bool openDisplayProbe(Display** ppProbe)
{
    *ppProbe = nullptr;
    if (!hasEnvironment("DISPLAY"))
        return true;
    *ppProbe = XOpenDisplay(nullptr);
    return *ppProbe != nullptr;
}

void closeDisplayProbe(Display* pProbe)
{
    if (pProbe != nullptr)
        XCloseDisplay(pProbe);
}

// The toolkit's start (its own display connection), then the application's initialisation, run and exit.
int runApplication(int argc, char** argv, Display* pProbe)
{
    const bool bStarted = wxEntryStart(argc, argv);
    closeDisplayProbe(pProbe);
    if (!bStarted) {
        std::fprintf(stderr, "KestruneNIMBSE_live: the GUI toolkit could not start on this display.\n");
        return 255;
    }
    int iStatus = 255;
    if (wxTheApp->CallOnInit()) {
        iStatus = wxTheApp->OnRun();
        wxTheApp->OnExit();
    }
    wxEntryCleanup();
    return iStatus;
}

} // namespace

int main(int argc, char** argv)
{
    if (!hasEnvironment("DISPLAY") && !hasEnvironment("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "KestruneNIMBSE_live: no display (DISPLAY is not set). Start it from a desktop, or for a "
                             "test: xvfb-run -a ./run.sh\n");
        return 1;
    }
    Display* pProbe = nullptr;
    if (!openDisplayProbe(&pProbe)) {
        std::fprintf(stderr, "KestruneNIMBSE_live: no display (the display could not be opened). Start it from a "
                             "desktop, or for a test: xvfb-run -a ./run.sh\n");
        return 1;
    }
    return runApplication(argc, argv, pProbe);
}
