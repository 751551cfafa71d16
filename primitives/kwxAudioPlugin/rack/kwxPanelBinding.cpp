/*
 * Works a table of rows in both directions: control events become parameter writes, and parameter
 * reads become control states. Rows, XRC ids and controls sit in three parallel vectors, so one
 * index serves all three. The constructor fills the first two and leaves the controls null. lookUp
 * has to run once the panel's windows exist; before that, onValue and onButton answer false and
 * reflect has nothing to show its values on.
 */
#include "kwxPanelBinding.h"

#include "kwxModulePanel.h"
#include "kwxPanelControls.h"

#include "kwxControl/kwxControl.h"
#include "kwxPushButton/kwxPushButton.h"

#include <wx/xrc/xmlres.h>

using Kind = kwxBindingRow::Kind;

kwxPanelBinding::kwxPanelBinding(const kwxBindingRow* pRows, std::size_t count)
    : m_rows(pRows, pRows + count), m_controls(count, nullptr)
{
    for (const kwxBindingRow& row : m_rows)
        m_ids.push_back(wxXmlResource::GetXRCID(row.xrcName));
}

void kwxPanelBinding::lookUp(kwxModulePanel* pPanel)
{
    // Both button kinds need a kwxPushButton, while a value row takes a knob or a slider. A failed
    // lookup leaves null in the slot, which the other methods test for.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].kind == Kind::Value)
            m_controls[i] = kwxFindValueControl(pPanel, m_rows[i].xrcName);
        else
            m_controls[i] = kwxFindPanelControl<kwxPushButton>(pPanel, m_rows[i].xrcName);
    }
}

const kwxBindingRow* kwxPanelBinding::rowOf(int id) const
{
    // The first row with the id wins. The pointer leads into m_rows, which no method changes after
    // construction, so callers may subtract m_rows.data() from it to get the row's index.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_ids[i] == id)
            return &m_rows[i];
    return nullptr;
}

kwxControl* kwxPanelBinding::control(const char* xrcName) const
{
    const int id = wxXmlResource::GetXRCID(xrcName);
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_ids[i] == id)
            return m_controls[i];
    return nullptr;
}

void kwxPanelBinding::drop(const char* xrcName)
{
    const int id = wxXmlResource::GetXRCID(xrcName);
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_ids[i] == id && m_controls[i] != nullptr) {
            m_controls[i]->Destroy();
            // Cleared because the window is gone: reflect and the event methods then pass over
            // this row.
            m_controls[i] = nullptr;
        }
}

bool kwxPanelBinding::onValue(kwxModulePanel* pPanel, int id)
{
    const kwxBindingRow* pRow = rowOf(id);
    kwxControl* pControl = pRow != nullptr ? m_controls[pRow - m_rows.data()] : nullptr;
    // With no row the control is null too, so the test stops before it reads pRow->kind.
    if (pControl == nullptr || pRow->kind != Kind::Value)
        return false;
    pPanel->setFloatParameter(pRow->stockIndex, pControl->getValue(), pRow->bAutomate);
    return true;
}

bool kwxPanelBinding::onButton(kwxModulePanel* pPanel, int id)
{
    const kwxBindingRow* pRow = rowOf(id);
    auto* pButton = pRow != nullptr ? dynamic_cast<kwxPushButton*>(m_controls[pRow - m_rows.data()]) : nullptr;
    if (pButton == nullptr)
        return false;
    // The state is set, not toggled, so a click on the choice already made leaves it lit.
    pButton->setState(true, false);
    if (pRow->kind == Kind::IntButton)
        pPanel->setIntParameter(pRow->stockIndex, pRow->constant, pRow->bAutomate);
    else
        pPanel->setBoolParameter(pRow->stockIndex, pRow->constant != 0, pRow->bAutomate);
    return true;
}

// Every button of the first row's stock index lights exactly when the module's value is its constant.
void kwxPanelBinding::showGroup(kwxModulePanel* pPanel, const kwxBindingRow& first)
{
    int value = 0;
    if (first.kind == Kind::IntButton) {
        pPanel->getIntParameter(first.stockIndex, &value);
    } else {
        bool bValue = true; // a shape the module does not answer shows as the first choice
        pPanel->getBoolParameter(first.stockIndex, &bValue);
        // The bool becomes 1 or 0 to be compared with the row constants, so a bool button has to
        // carry exactly 1 or 0 to light.
        value = bValue ? 1 : 0;
    }
    // Kind and index must both match, so an int group and a bool group on the same index stay
    // apart. With constants 0, 1 and 2 and a value of 1, the second button lights and the others
    // go dark.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].kind == first.kind && m_rows[i].stockIndex == first.stockIndex)
            if (auto* pButton = dynamic_cast<kwxPushButton*>(m_controls[i]))
                pButton->setState(m_rows[i].constant == value, false);
}

void kwxPanelBinding::reflect(kwxModulePanel* pPanel)
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const kwxBindingRow& row = m_rows[i];
        if (row.kind == Kind::Value) {
            float fValue = 0.0f;
            pPanel->getFloatParameter(row.stockIndex, &fValue);
            if (m_controls[i] != nullptr)
                m_controls[i]->setValue(fValue);
            continue;
        }
        // A group is shown once, from its first row. If rows 2, 3 and 4 share a kind and index,
        // row 2 calls showGroup, and rows 3 and 4 find it before them and skip a repeated read.
        bool bFirstOfGroup = true;
        for (std::size_t j = 0; j < i; ++j)
            if (m_rows[j].kind == row.kind && m_rows[j].stockIndex == row.stockIndex)
                bFirstOfGroup = false;
        if (bFirstOfGroup)
            showGroup(pPanel, row);
    }
}

int kwxPanelBinding::learnParameter(const kwxControl* pControl) const
{
    // Rows without a control hold null, so a null argument must not be compared with them; it ends
    // as kLearnByEvent.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (pControl != nullptr && m_controls[i] == pControl)
            return m_rows[i].bLearnable ? m_rows[i].stockIndex : -1;
    return kwxModulePanel::kLearnByEvent;
}
