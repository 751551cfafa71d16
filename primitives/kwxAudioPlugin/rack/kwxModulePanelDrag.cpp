// Drag to move or delete a module: a press in a panel's side strips grabs it, a ghost of the panel follows the
// pointer over a copy of the editor shown in a window of its own, the release moves or deletes the module.
#include "kwxModulePanel.h"

#include "Vo_miscCoreAccess.h"
#include "Vo_miscNativeAccess.h"
#include "kwxDragCanvas.h"
#include "kwxModulePanelLock.h"
#include "kwxBitmap/kwxBitmap.h"
#include "kwxLog/kwxLog.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/filefn.h>

#include <algorithm>

namespace {

const wxColour kRed(255, 0, 0);

bool isSplitterType(int iType)
{
    return iType == KWX_MODULE_TYPE_CHAIN_A || iType == KWX_MODULE_TYPE_CHAIN_B;
}

} // namespace

// While a drag runs, every motion goes to dragTo. Otherwise only the cursor changes: it shows the
// sizing shape over the side strips of an ordinary module. iType stays -1 if no core answers,
// which leaves the standard cursor.
void kwxModulePanel::OnMouseMotion(wxMouseEvent& event)
{
    if (m_bDragging) {
        dragTo(event.GetX(), event.GetY());
        return;
    }
    m_bDeleteOnDrop = false;
    const int x = event.GetX();
    int iType = -1;
    withModule([&](Vo_miscCoreAccess* pCore) {
        iType = pCore->getModuleType();
        return true;
    });
    const bool bZone = iType == KWX_MODULE_TYPE_ORDINARY && (x < kDragZone || x > kPanelWidth - kDragZone);
    SetCursor(bZone ? wxCursor(wxCURSOR_SIZING) : *wxSTANDARD_CURSOR);
}

// Sets up the drag state that dragTo and drawGhost use and endDrag frees. y is the grab point
// inside the panel, kept so that the ghost holds its place under the pointer.
void kwxModulePanel::startDrag(int y)
{
    wxWindow* pEditor = m_pParentWindow;
    if (pEditor == nullptr)
        return;
    m_bDragging = true;
    m_iGrabY = y;
    if (!HasCapture())
        CaptureMouse();
    const wxSize size = pEditor->GetClientSize();
    // At least 1x1, so that the bitmaps below are never created with an empty size.
    const int W = std::max(size.x, 1), H = std::max(size.y, 1);
    // The window goes before the bitmap it was given to show.
    delete m_pCanvasWindow;
    delete m_pDragSnapshot;
    delete m_pDragCanvas;
    m_pCanvasWindow = nullptr;
    m_pDragSnapshot = new kwxBitmap(W, H);
    m_pDragCanvas = new kwxBitmap(W, H);
    // The snapshot stays untouched during the drag and is the source for wiping old ghosts; the
    // canvas is the copy that gets drawn on.
    copyEditorPixels(W, H);
    m_pDragCanvas->copyPixelsFrom(m_pDragSnapshot);
    // Marks the full height as dirty, so the first dragTo restores and shows everything.
    m_iDirtyTop = 0;
    m_iDirtyBottom = H;
    delete m_pMoveImage;
    m_pMoveImage = nullptr;
    const wxString moveImage = wxString::FromUTF8(kwxDataDir + "/skins/move_here.png");
    if (wxFileExists(moveImage))
        m_pMoveImage = new kwxBitmap(moveImage, wxBITMAP_TYPE_ANY);
    m_pDropTarget = nullptr;
    // GTK lets no window draw over its children: the feedback shows in a window of its own over the editor.
    // It is the panel's child, so it never outlives the panel that deletes it.
    m_pCanvasWindow = new kwxDragCanvas(this, wxRect(pEditor->ClientToScreen(wxPoint(0, 0)), wxSize(W, H)),
                                        m_pDragCanvas);
    m_pCanvasWindow->Show();
}

// The editor as it shows on the screen; where the screen cannot be read, composed from the panels' faces.
void kwxModulePanel::copyEditorPixels(int width, int height)
{
    wxWindow* pEditor = m_pParentWindow;
    bool bCopied = false;
    if (pEditor->IsShownOnScreen()) {
        wxBitmap shot(width, height, 24);
        wxScreenDC screen;
        wxMemoryDC target(shot);
        const wxPoint origin = pEditor->ClientToScreen(wxPoint(0, 0));
        bCopied = target.Blit(0, 0, width, height, &screen, origin.x, origin.y);
        // The bitmap must be released from the DC before it is converted.
        target.SelectObject(wxNullBitmap);
        if (bCopied) {
            kwxBitmap copy(shot.ConvertToImage());
            bCopied = copy.IsOk() && m_pDragSnapshot->copyPixelsFrom(&copy);
        }
    }
    if (bCopied)
        return;
    // The fallback starts from black and places each panel's background at its position; knobs and
    // other child controls do not appear in it.
    m_pDragSnapshot->fill(*wxBLACK, true);
    for (wxWindow* pChild : pEditor->GetChildren()) {
        auto* pPanel = dynamic_cast<kwxModulePanel*>(pChild);
        if (pPanel == nullptr)
            continue;
        kwxBitmap* pFace = pPanel->m_pBackground != nullptr ? pPanel->m_pBackground : pPanel->m_pEmptySlotImage;
        if (pFace != nullptr && pFace->IsOk())
            m_pDragSnapshot->drawBitmap(pFace, pPanel->GetPosition().x, pPanel->GetPosition().y, 1.0f);
    }
}

void kwxModulePanel::dragTo(int x, int y)
{
    SetCursor(wxCursor(wxCURSOR_SIZING));
    m_pDropTarget = nullptr;
    m_bDeleteOnDrop = false;
    const wxPoint at = GetPosition(); // in the editor
    // For a panel at y 200 grabbed at 30, a pointer at y 100 gives a ghost top of 270, while the
    // hit point below is at 300.
    const int gy = at.y + (y - m_iGrabY);
    const int w = GetSize().x, h = GetSize().y;
    // Just inside the left edge instead of at the pointer's x, so moving sideways keeps the target
    // found by height; drawGhost judges the sideways distance itself.
    const wxPoint hit(at.x + 1, at.y + y);
    KWX_LOG(KWX_LOG_VERBOSE, "Dragging mouse over main window. Parent coordinates, y = %d", hit.y);
    KWX_LOG(KWX_LOG_VERBOSE, "Dragging mouse over main window. Our coordinates %dx%d", x, y);
    for (wxWindow* pChild : m_pParentWindow->GetChildren())
        if (auto* pPanel = dynamic_cast<kwxModulePanel*>(pChild); pPanel != nullptr && pPanel->GetRect().Contains(hit)) {
            m_pDropTarget = pPanel;
            break;
        }
    const int W = m_pDragCanvas->width;
    // Wipes the previous ghost by copying back only the rows it covered. This must come before
    // drawGhost, or the ghosts would pile up.
    m_pDragCanvas->copyRect(m_pDragSnapshot, 0, m_iDirtyTop, W, m_iDirtyBottom - m_iDirtyTop, 0, m_iDirtyTop);
    drawGhost(x, gy, w, h);
    // The band spans the old and the new ghost: rows 200 to 300 followed by 230 to 330 show 200 to
    // 330, so the wiped rows are refreshed as well.
    if (m_pCanvasWindow != nullptr)
        m_pCanvasWindow->showBand(std::min(m_iDirtyTop, gy), std::max(m_iDirtyBottom, gy + h));
    m_iDirtyTop = gy;
    m_iDirtyBottom = gy + h;
}

// Picks the feedback for the current target, and also decides about deletion: m_bDeleteOnDrop
// becomes true only on the last path, after dragTo has cleared it. With no panel at the pointer's
// height there is just a faint ghost and no deletion.
void kwxModulePanel::drawGhost(int mouseX, int gy, int w, int h)
{
    const int gx = GetPosition().x;
    kwxBitmap* pCanvas = m_pDragCanvas;
    if (m_pDropTarget == nullptr) {
        pCanvas->drawBitmap(m_pBackground, gx, gy, 0.25f);
        return;
    }
    auto drawCentred = [&](kwxBitmap* pImage) {
        if (pImage != nullptr && pImage->IsOk())
            pCanvas->drawBitmap(pImage, gx + (w - pImage->width) / 2, gy + (h - pImage->height) / 2, 1.0f);
    };
    if (mouseX >= -kDeleteMargin && mouseX <= w + kDeleteMargin) {
        // Over its own slot a drop changes nothing, hence the faint ghost without frame or move
        // image.
        if (m_pDropTarget->getModuleCore() == getModuleCore() && hasModule()) {
            pCanvas->drawBitmap(m_pBackground, gx, gy, 0.25f);
            return;
        }
        pCanvas->drawBitmap(m_pBackground, gx, gy, 0.66f);
        drawCentred(m_pMoveImage);
        pCanvas->drawBevel(wxRect(0, gy, kPanelWidth - 1, h), kRed, false);
        return;
    }
    // Dragged sideways out of the rack: a drop deletes the module.
    pCanvas->drawBitmap(m_pBackground, gx, gy, 0.66f);
    pCanvas->drawBevel(wxRect(0, gy, kPanelWidth, h), kRed, false);
    pCanvas->drawLine(0, gy, kPanelWidth - 1, gy + h - 1, kRed, 1.0f);
    pCanvas->drawLine(kPanelWidth - 1, gy, 0, gy + h - 1, kRed, 1.0f);
    drawCentred(m_pDeleteImage);
    m_bDeleteOnDrop = true;
}

// endDrag leaves m_bDeleteOnDrop and m_pDropTarget alone, so the outcome of the last dragTo can
// still be read after the drag's windows and bitmaps are gone.
void kwxModulePanel::OnMouseUp(wxMouseEvent&)
{
    if (!m_bDragging)
        return;
    endDrag();
    if (m_bDeleteOnDrop) {
        m_bDeleteOnDrop = false;
        wxCommandEvent none;
        OnDeleteModule(none);
        return;
    }
    if (m_pDropTarget == nullptr || m_pDropTarget == this || m_pEngine == nullptr)
        return;
    kwxModulePanel* pTarget = m_pDropTarget;
    m_pDropTarget = nullptr;
    const int s = m_pEngine->getModuleIndex(getModuleCore());
    const int t = dropIndex(pTarget);
    // A negative index from either side, such as from a core the engine does not list, cancels the
    // move.
    if (s >= 0 && t >= 0)
        m_pEngine->moveModule(s, t);
}

// Turns the panel under the pointer into an index for moveModule, or a negative value for no move.
// A panel that never had a module stands for an end of the chain: the header panel gives 0,
// another gives the last index, so 7 with 8 modules.
int kwxModulePanel::dropIndex(kwxModulePanel* pTarget)
{
    const int s = m_pEngine->getModuleIndex(getModuleCore());
    if (Vo_miscCoreAccess* pTargetCore = pTarget->getModuleCore()) {
        int t = m_pEngine->getModuleIndex(pTargetCore);
        // Coming from below a splitter, the index goes one past it: source 5 and splitter 2 give
        // 3. From above, source 1 and splitter 2 stay at 2.
        if (t >= 0 && isSplitterType(m_pEngine->getModuleTypeAt(t)) && s > t)
            ++t;
        return t;
    }
    if (pTarget->m_bHadModule) // a panel whose module is gone
        return -1;
    return pTarget == m_pEngine->getChainHeaderPanel() ? 0 : m_pEngine->getModuleCount() - 1;
}

// Shared by the normal release and a lost capture. The dragging flag is cleared first, and the
// capture is released only if still held, since wxWidgets asserts on releasing a mouse that is not
// captured.
void kwxModulePanel::endDrag()
{
    m_bDragging = false;
    if (HasCapture())
        ReleaseMouse();
    // Deleted ahead of m_pDragCanvas, the bitmap it was created with.
    delete m_pCanvasWindow;
    m_pCanvasWindow = nullptr;
    if (m_pParentWindow != nullptr)
        m_pParentWindow->Refresh(false);
    delete m_pDragCanvas;
    delete m_pDragSnapshot;
    delete m_pMoveImage;
    m_pDragCanvas = m_pDragSnapshot = m_pMoveImage = nullptr;
}

void kwxModulePanel::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // Losing the capture cancels the drag: the pending deletion and the target are dropped, so
    // nothing is moved or deleted.
    if (m_bDragging) {
        endDrag();
        m_bDeleteOnDrop = false;
        m_pDropTarget = nullptr;
    }
}
