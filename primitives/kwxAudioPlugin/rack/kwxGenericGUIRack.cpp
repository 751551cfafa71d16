// The rack editor's stack: the rebuild (chain header, module panels, empty slots with the insert button), the
// scroll position with the scroll bar and the mouse wheel, and switching the module panels. GUI thread, except
// the posting half of refreshModuleConfiguration.
#include "kwxGenericGUI.h"

#include "Vo_miscNativeAccess.h"
#include "kwxModulePanel.h"
#include "kwxBitmap/kwxBitmap.h"
#include "kwxLog/kwxLog.h"
#include "kwxPushButton/kwxPushButton.h"

#include <wx/scrolbar.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include <algorithm>

namespace {

constexpr int kInsertButtonType = 192;

int heightOf(kwxModulePanel* pPanel)
{
    return pPanel->GetSize().GetHeight();
}

// A panel whose face did not load (no skin) has no window to place.
bool hasWindow(kwxModulePanel* pPanel)
{
    return pPanel != nullptr && pPanel->GetHandle() != nullptr;
}

} // namespace

kwxModulePanel* kwxGenericGUI::getEmptyPanel(int iSlot) const
{
    return iSlot >= 0 && iSlot < kEmptySlots ? m_emptyPanels[iSlot] : nullptr;
}

int kwxGenericGUI::visibleHeight()
{
    return m_pVoPlugin != nullptr ? m_pVoPlugin->getUnitHeight() * kUnitPixels : 0;
}

// ---- rebuild ----

void kwxGenericGUI::refreshModuleConfiguration(bool bSynchronous)
{
    countEngineCall();
    if (!bSynchronous) {
        KWX_LOG(KWX_LOG_STATUS, "refreshModuleConfiguration called asyncronously, posting event");
        freezeDisplay();
        auto* pEvent = new wxCommandEvent(wxEVT_MENU, kwxIdAsyncRefreshModules());
        pEvent->SetEventObject(this);
        wxQueueEvent(this, pEvent);
        return;
    }
    KWX_LOG(KWX_LOG_STATUS, "refreshModuleConfiguration called syncronously, proceeding");
    if (GetHandle() == nullptr)
        return; // no window yet (or none could be made): nothing to stack panels in
    wxBusyCursor busy;
    m_iTotalHeight = 0;
    placeChainHeader();
    placeModulePanels();
    placeEmptySlots();
    finishRebuild();
}

void kwxGenericGUI::placeChainHeader()
{
    if (m_pChainHeader.load() == nullptr)
        m_pChainHeader.store(createChainHeaderPanel(wxPoint(0, m_iScrollPosition)));
    kwxModulePanel* pHeader = m_pChainHeader.load();
    if (pHeader == nullptr)
        return;
    KWX_LOG(KWX_LOG_VERBOSE, "Setting up chainheader panel");
    pHeader->setUpPanel();
    if (hasWindow(pHeader))
        placePanel(pHeader);
}

// Each panel is built (its face) outside the engine lock; the engine only hands it out.
void kwxGenericGUI::placeModulePanels()
{
    if (m_pVoPlugin == nullptr)
        return;
    KWX_LOG(KWX_LOG_VERBOSE, "Apparently there are %d modules. Setting up panels", m_pVoPlugin->getModuleCount());
    const bool bDialogOpen = getModalWindowCount() > 0;
    m_modulePanels.clear();
    for (int i = 0; i < m_pVoPlugin->getModuleCount(); ++i) {
        KWX_LOG(KWX_LOG_VERBOSE, "Setting up panel %d", i);
        kwxModulePanel* pPanel = m_pVoPlugin->getModuleGUI(i, this);
        if (pPanel == nullptr)
            continue;
        pPanel->setUpPanel();
        if (!hasWindow(pPanel))
            continue;
        placePanel(pPanel);
        m_modulePanels.emplace_back(pPanel);
        // A panel placed while a dialog is registered starts as inert as the others.
        if (bDialogOpen)
            pPanel->Enable(false);
    }
}

void kwxGenericGUI::placeEmptySlots()
{
    KWX_LOG(KWX_LOG_VERBOSE, "Setting up empty panels");
    for (int i = 0; m_pVoPlugin != nullptr && i < std::min(m_pVoPlugin->getUnitHeight(), kEmptySlots); ++i) {
        if (i == 0 || visibleHeight() > m_iTotalHeight)
            showEmptySlot(i);
        else
            clearEmptySlot(i);
    }
}

void kwxGenericGUI::showEmptySlot(int iSlot)
{
    const bool bNew = m_emptyPanels[iSlot] == nullptr;
    if (bNew)
        m_emptyPanels[iSlot] = new kwxModulePanel(this, nullptr, m_pVoPlugin, wxPoint(0, m_iScrollPosition + m_iTotalHeight));
    kwxModulePanel* pPanel = m_emptyPanels[iSlot];
    pPanel->setUpPanel();
    pPanel->setEmptySlotImage(iSlot == 0 ? m_pEmptyAbove : m_pEmptyBelow);
    if (!hasWindow(pPanel))
        return;
    if (iSlot == 0 && bNew)
        addInsertButton(pPanel);
    placePanel(pPanel);
}

void kwxGenericGUI::clearEmptySlot(int iSlot)
{
    kwxModulePanel* pPanel = m_emptyPanels[iSlot];
    if (pPanel == nullptr)
        return;
    pPanel->setEmptySlotImage(nullptr);
    if (hasWindow(pPanel))
        pPanel->Destroy();
    else
        delete pPanel;
    m_emptyPanels[iSlot] = nullptr;
}

// The button is the first slot's own: made with the panel, centred on the first slot's picture.
void kwxGenericGUI::addInsertButton(kwxModulePanel* pPanel)
{
    auto* pButton = new kwxPushButton(pPanel, kwxIdInsertModuleLast(), wxPoint(800, 0), wxDefaultSize, 0,
                                      wxDefaultValidator, "control");
    pButton->sticky = false;
    pButton->hoveringSquare = true;
    pButton->setPanelBackground(&m_pEmptyAbove);
    pButton->setBitmapPath("skins");
    pButton->setType(kInsertButtonType);
    pButton->setToolTip("Click to insert an additional module here.", false);
    const wxSize best = pButton->GetBestSize();
    pButton->SetSize(best);
    const int width = m_pEmptyAbove != nullptr ? m_pEmptyAbove->width : kStackWidth;
    const int height = m_pEmptyAbove != nullptr ? m_pEmptyAbove->height : kUnitPixels;
    pButton->Move(width / 2 - best.GetWidth() / 2, height / 2 - best.GetHeight() / 2);
}

void kwxGenericGUI::placePanel(kwxModulePanel* pPanel)
{
    pPanel->movePanelToY(m_iScrollPosition + m_iTotalHeight);
    m_iTotalHeight += heightOf(pPanel);
}

// A stack that no longer reaches the bottom of the view goes back to its top.
void kwxGenericGUI::finishRebuild()
{
    Show();
    if (m_iScrollPosition < 0 && m_iScrollPosition + m_iTotalHeight < visibleHeight()) {
        setScrollPosition(0, true, true);
        return;
    }
    Refresh(false);
    Update();
    setScrollPosition(m_iScrollPosition, true, true);
}

// ---- scrolling ----

void kwxGenericGUI::setScrollPosition(int iPosition, bool bUpdateScrollBar, bool bMovePanels)
{
    const int delta = iPosition - m_iScrollPosition;
    m_iScrollPosition = iPosition;
    if (bUpdateScrollBar)
        updateScrollBar();
    if (bMovePanels && delta > 0)
        movePanelsDown();
    else if (bMovePanels && delta < 0)
        movePanelsUp();
    Refresh(true);
    Update();
}

void kwxGenericGUI::updateScrollBar()
{
    if (m_pScrollBar == nullptr)
        return;
    const int view = visibleHeight();
    if (m_iTotalHeight > view)
        m_pScrollBar->SetScrollbar(-m_iScrollPosition, view, m_iTotalHeight, 1);
    else
        m_pScrollBar->SetScrollbar(0, 0, 100, 1);
    m_pScrollBar->Enable(view < m_iTotalHeight);
}

// Moving down, the bottom panel goes first, so no panel is drawn over one not yet moved.
void kwxGenericGUI::movePanelsDown()
{
    int y = m_iTotalHeight;
    auto move = [&](kwxModulePanel* pPanel) {
        y -= heightOf(pPanel);
        pPanel->movePanelToY(m_iScrollPosition + y);
    };
    for (int i = kEmptySlots - 1; i >= 0; --i)
        if (hasWindow(m_emptyPanels[i]))
            move(m_emptyPanels[i]);
    for (auto it = m_modulePanels.rbegin(); it != m_modulePanels.rend(); ++it)
        if (kwxModulePanel* pPanel = it->get(); hasWindow(pPanel))
            move(pPanel);
    if (kwxModulePanel* pHeader = m_pChainHeader.load(); hasWindow(pHeader))
        move(pHeader);
}

void kwxGenericGUI::movePanelsUp()
{
    int y = 0;
    auto move = [&](kwxModulePanel* pPanel) {
        pPanel->movePanelToY(m_iScrollPosition + y);
        y += heightOf(pPanel);
    };
    if (kwxModulePanel* pHeader = m_pChainHeader.load(); hasWindow(pHeader))
        move(pHeader);
    for (const wxWeakRef<kwxModulePanel>& panel : m_modulePanels)
        if (kwxModulePanel* pPanel = panel.get(); hasWindow(pPanel))
            move(pPanel);
    for (kwxModulePanel* pPanel : m_emptyPanels)
        if (hasWindow(pPanel))
            move(pPanel);
}

// Vertical wheel only; rotations add up, one full wheel delta is one rack unit. The stack never moves above its
// top, nor further than where its bottom meets the bottom of the view (a short stack stays at 0).
void kwxGenericGUI::OnMouseWheel(wxMouseEvent& event)
{
    KWX_LOG(KWX_LOG_STATUS, "Scroll wheel event in kwxGenericGUI");
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || event.GetWheelRotation() == 0)
        return;
    const int delta = event.GetWheelDelta() > 0 ? event.GetWheelDelta() : 120;
    m_iWheelRotation += event.GetWheelRotation();
    const int steps = m_iWheelRotation / delta;
    m_iWheelRotation -= steps * delta;
    if (steps == 0)
        return;
    const int lowest = std::min(0, visibleHeight() - m_iTotalHeight);
    const int position = std::clamp(m_iScrollPosition + steps * kUnitPixels, lowest, 0);
    setScrollPosition(position, true, true);
}

// ---- the modal-window stack's switch ----

// The panels the last rebuild placed, which are the chain's (a panel its module let go since is skipped).
void kwxGenericGUI::setModulePanelsEnabled(bool bEnable)
{
    for (const wxWeakRef<kwxModulePanel>& panel : m_modulePanels)
        if (kwxModulePanel* pPanel = panel.get(); hasWindow(pPanel))
            pPanel->Enable(bEnable);
}
