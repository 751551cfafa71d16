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
// left to the toolkit.
bool displayOpens()
{
    if (!hasEnvironment("DISPLAY"))
        return true;
    Display* pDisplay = XOpenDisplay(nullptr);
    if (pDisplay == nullptr)
        return false;
    XCloseDisplay(pDisplay);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (!hasEnvironment("DISPLAY") && !hasEnvironment("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "KestruneNIMBSE_live: no display (DISPLAY is not set). Start it from a desktop, or for a "
                             "test: xvfb-run -a ./run.sh\n");
        return 1;
    }
    if (!displayOpens()) {
        std::fprintf(stderr, "KestruneNIMBSE_live: no display (the display could not be opened). Start it from a "
                             "desktop, or for a test: xvfb-run -a ./run.sh\n");
        return 1;
    }
    return wxEntry(argc, argv);
}
