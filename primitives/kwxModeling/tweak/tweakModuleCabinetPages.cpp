// The tweak window's openers of the cabinet size, speaker and microphone pages: the editor gets the page's
// records and runs; the speaker and microphone pages then show the picture of the values chosen. GUI thread.
#include "tweakModuleDialog.h"

#include "TweakModuleCabinetBox.h"
#include "TweakModuleMiking.h"
#include "TweakModuleSpeakers.h"

#include "kwxBitmap/kwxBitmap.h"

int tweakModuleDialog::openCabinetBoxPage(const tweakPageEntry& page)
{
    TweakModuleCabinetBox editor(this, wxID_ANY, pageTitle(page), wxDefaultPosition, wxSize(400, 300),
                                 pageDialog(page.kind)->style);
    if (!attachEditor(editor))
        return -1;
    editor.setStruct(static_cast<CabinetBoxParameters*>(page.record));
    return runPageEditor(editor);
}

int tweakModuleDialog::openSpeakersPage(int iPage)
{
    const tweakPageEntry page = m_pages[iPage];
    TweakModuleSpeakers editor(this, wxID_ANY, pageTitle(page), wxDefaultPosition, wxSize(400, 300),
                               pageDialog(page.kind)->style);
    if (!attachEditor(editor))
        return -1;
    editor.setStruct(static_cast<SpeakerParameters*>(page.record), static_cast<int*>(page.extraRecord));
    const int iResult = runPageEditor(editor);
    wxString iconFile;
    withModule([&](Vo_miscCoreAccess*) {
        if (const auto* pRecord = static_cast<const SpeakerParameters*>(page.record))
            iconFile = wxString::Format("tweak_speakers_%d.png", pRecord->speakersInCabinet);
    });
    if (!iconFile.empty())
        replacePageIcon(iPage, iconFile);
    return iResult;
}

int tweakModuleDialog::openMicrophonePage(int iPage)
{
    const tweakPageEntry page = m_pages[iPage];
    TweakModuleMiking editor(this, wxID_ANY, pageTitle(page), wxDefaultPosition, wxSize(400, 300),
                             pageDialog(page.kind)->style);
    if (!attachEditor(editor))
        return -1;
    editor.setStruct(static_cast<MicrophoneParameters*>(page.record));
    const int iResult = runPageEditor(editor);
    wxString iconFile;
    withModule([&](Vo_miscCoreAccess*) {
        if (const auto* pRecord = static_cast<const MicrophoneParameters*>(page.record))
            iconFile = pRecord->micPresent != 0 ? wxString::Format("tweak_mike_%d.png", pRecord->model)
                                                : wxString("tweak_mike_none.png");
    });
    if (!iconFile.empty())
        replacePageIcon(iPage, iconFile);
    return iResult;
}

// The page keeps its place; the board is dropped (with the toolkit's copy of it, which a new board of as many
// drawings would otherwise pass for) and composed again with the new picture at the next paint.
void tweakModuleDialog::replacePageIcon(int iPage, const wxString& iconFile)
{
    tweakPageEntry& page = m_pages[iPage];
    delete page.icon;
    page.icon = nullptr;
    page.icon = loadIcon(iconFile);
    delete m_pBoard;
    m_pBoard = nullptr;
    m_shownBoard = wxNullBitmap;
    Refresh(false);
}
