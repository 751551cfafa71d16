// Entry of the benchmarks that need the toolkit: a real GUI application object on this (the GUI) thread, as the
// GUI tests have it. Run by hand under Xvfb; without a display it says so and stops.
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/log.h>

#include <cstdio>

namespace {
class kwxBenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};
} // namespace

wxIMPLEMENT_APP_NO_MAIN(kwxBenchApp);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bool bStarted = false;
    {
        wxLogNull quiet; // the toolkit's own complaint would add lines of its own
        bStarted = wxEntryStart(argc, argv) && wxTheApp && wxTheApp->CallOnInit();
    }
    if (!bStarted) {
        std::fprintf(stderr, "kwx_gui_bench: no display; run it under xvfb-run -a -s \"-screen 0 1600x1200x24\"\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
