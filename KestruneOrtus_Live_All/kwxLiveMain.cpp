// The standalone program's entry: refuses to start without a display, then hands over to the toolkit.
#include "kwxLiveApp.h"

#include <gtk/gtk.h>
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

} // namespace

int main(int argc, char** argv)
{
    if (!hasEnvironment("DISPLAY") && !hasEnvironment("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "KestruneNIMBSE_live: no display (DISPLAY is not set). Start it from a desktop, or for a "
                             "test: xvfb-run -a ./run.sh\n");
        return 1;
    }
    // The toolkit keeps the C locale for numbers; it asks for that before the display is opened.
    gtk_disable_setlocale();
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "KestruneNIMBSE_live: no display (the display could not be opened). Start it from a "
                             "desktop, or for a test: xvfb-run -a ./run.sh\n");
        return 1;
    }
    return wxEntry(argc, argv);
}
