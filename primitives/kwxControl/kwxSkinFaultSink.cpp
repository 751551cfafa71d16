// The installed sink of the controls' skin faults.
#include "kwxSkinFaultSink.h"

namespace {

kwxSkinFaultSink& installedSink()
{
    static kwxSkinFaultSink sink = nullptr;
    return sink;
}

} // namespace

void kwxSetSkinFaultSink(kwxSkinFaultSink sink)
{
    installedSink() = sink;
}

bool kwxReportSkinFault(wxWindow* pWindow, const wxString& text)
{
    const kwxSkinFaultSink sink = installedSink();
    return sink != nullptr && sink(pWindow, text);
}
