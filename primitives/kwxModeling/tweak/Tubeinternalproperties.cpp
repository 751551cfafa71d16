// The tube constants dialog: six sliders over the model constants of one stage's record, a line on where to read
// about them, and "Done". Every change is final; the stage hears of it at its next design.
#include "Tubeinternalproperties.h"

#include "kwxTweakModalRun.h"

#include "kwxLog/kwxLog.h"
#include "kwxDspBase/kwxCrackers.h"
#include "kwxModeling/kwxcTubeParameters.h"
#include "kwxSlider/kwxSlider.h"
#include "kwxTextFile/kwxTextFile.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <wx/button.h>
#include <wx/filefn.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cmath>
#include <cstddef>
#include <string>

namespace {

// Ties one slider to one float of the record by byte offset, so that creating, loading and writing
// the sliders can be loops over kRows.
struct ConstantRow {
    const char* label;
    int id;
    float min, max;
    float log;
    const char* format;
    std::size_t offset; // of the float field in the record
};

// Top to bottom; the last row shows the capacitance in picofarads.
const ConstantRow kRows[Tubeinternalproperties::kSliderCount] = {
    {"MU", Tubeinternalproperties::kMuId, 2.0f, 150.0f, 1.0f, "%.02f", offsetof(TubeParameters, mu)},
    {"EX", Tubeinternalproperties::kExId, 1.0f, 3.0f, 3.0f, "%.05f", offsetof(TubeParameters, ex)},
    {"KG1", Tubeinternalproperties::kKg1Id, 500.0f, 3000.0f, 3.0f, "%.02f", offsetof(TubeParameters, kg1)},
    {"KP", Tubeinternalproperties::kKpId, 20.0f, 3000.0f, 5.0f, "%.02f", offsetof(TubeParameters, kp)},
    {"KVB", Tubeinternalproperties::kKvbId, 10.0f, 2000.0f, 3.0f, "%.02f", offsetof(TubeParameters, kvb)},
    {"Grid-Plate capacitance", Tubeinternalproperties::kCapacitanceId, 0.1f, 10.0f, 4.0f, "%.02f pFarad",
     offsetof(TubeParameters, gridPlateCapacitanceF)},
};
// Rows below this index are bound to m_fConstants and written as they are; this one needs a change
// of unit. A new plain constant therefore goes before it, and this index moves up with it.
constexpr int kCapacitanceRow = 5;
constexpr float kPicofarad = 1e-12f;

// The offset must be that of a float field, as it is in all rows of kRows. The reference points
// into the record itself, so it is used only inside the section.
float& fieldOf(TubeParameters& record, std::size_t offset)
{
    return *reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(&record) + offset);
}

// A denormal gives 0 and an infinity 0.5, each logged; a NaN goes on to the slider, whose own check replaces it.
float checkedForSlider(float value)
{
    return std::isnan(value) ? value : checkFloat(value);
}

// The options.ini value that names where the constants are explained, or empty.
wxString readAddress()
{
    // A missing path, file or key all end in an empty string, for which detailsText names the user
    // guide instead. The file is read anew whenever the controls are created.
    const std::string path = kwxDataPath("options.ini");
    if (path.empty() || !wxFileExists(wxString::FromUTF8(path)))
        return wxString();
    kwxTextFile file;
    if (!file.Open(path))
        return wxString();
    return wxString::FromUTF8(file.getValue(Tubeinternalproperties::kAddressKey, ""));
}

} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(Tubeinternalproperties, kwxAnalysisDialog);

// The five plain constants share a handler because it writes all of them at once. The capacitance
// has its own, which converts picofarads to farads.
wxBEGIN_EVENT_TABLE(Tubeinternalproperties, kwxAnalysisDialog)
    EVT_CLOSE(Tubeinternalproperties::OnClose)
    EVT_CHAR_HOOK(Tubeinternalproperties::OnCharHook)
    EVT_COMMAND_SCROLL(Tubeinternalproperties::kMuId, Tubeinternalproperties::OnSliderConstant)
    EVT_COMMAND_SCROLL(Tubeinternalproperties::kExId, Tubeinternalproperties::OnSliderConstant)
    EVT_COMMAND_SCROLL(Tubeinternalproperties::kKg1Id, Tubeinternalproperties::OnSliderConstant)
    EVT_COMMAND_SCROLL(Tubeinternalproperties::kKpId, Tubeinternalproperties::OnSliderConstant)
    EVT_COMMAND_SCROLL(Tubeinternalproperties::kKvbId, Tubeinternalproperties::OnSliderConstant)
    EVT_COMMAND_SCROLL(Tubeinternalproperties::kCapacitanceId, Tubeinternalproperties::OnSliderCapacitance)
    EVT_BUTTON(Tubeinternalproperties::kDoneId, Tubeinternalproperties::OnButtonDone)
wxEND_EVENT_TABLE()

Tubeinternalproperties::Tubeinternalproperties(wxWindow* parent, wxWindowID id, const wxString& caption,
                                               const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

wxString Tubeinternalproperties::detailsText(const wxString& address)
{
    if (address.empty())
        return _("For details, please see") + "\n" + _("the user guide.");
    return _("For details, please see") + "\n" + address;
}

void Tubeinternalproperties::CreateControls()
{
    // Null pointers mark the controls as not yet built; set() tests m_pMu for this. The windows
    // created below belong to the dialog, which deletes them, so these members only borrow them.
    m_pMu = m_pEx = m_pKg1 = m_pKp = m_pKvb = m_pCapacitance = nullptr;
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    SetSizer(pTop);
    for (int iRow = 0; iRow < kSliderCount; ++iRow)
        pTop->Add(createSlider(iRow), 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT, 5);
    // Plain text: the address is shown to be read or copied, never opened.
    pTop->Add(new wxStaticText(this, wxID_STATIC, detailsText(readAddress())), 0, wxALIGN_CENTER_HORIZONTAL | wxALL,
              5);
    pTop->Add(new wxButton(this, kDoneId, _("Done")), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
}

kwxSlider* Tubeinternalproperties::createSlider(int iRow)
{
    const ConstantRow& row = kRows[iRow];
    auto* p = new kwxSlider(this, row.id, wxDefaultPosition, wxSize(200, 24), wxNO_BORDER, wxDefaultValidator,
                            "control");
    p->setLog(row.log);
    p->setType(0);
    p->setBitmapPath("skins");
    p->setValue(1.0f);
    p->setVertical(false);
    p->setLabel(row.label);
    p->setMax(row.max);
    p->setMin(row.min);
    p->setValuePrintf(row.format);
    // The slider keeps its value in m_fConstants, from where writeConstants takes it. The
    // capacitance stays unbound, since its slider counts in picofarads and the record in farads.
    if (iRow < kCapacitanceRow)
        p->bindVariable(&m_fConstants[iRow]);
    // Same order as kRows and as the array in sliderOfRow; a mismatch would load one constant into
    // another's slider.
    kwxSlider** slots[kSliderCount] = {&m_pMu, &m_pEx, &m_pKg1, &m_pKp, &m_pKvb, &m_pCapacitance};
    *slots[iRow] = p;
    return p;
}

kwxSlider* Tubeinternalproperties::sliderOfRow(int iRow) const
{
    kwxSlider* const sliders[kSliderCount] = {m_pMu, m_pEx, m_pKg1, m_pKp, m_pKvb, m_pCapacitance};
    return sliders[iRow];
}

bool Tubeinternalproperties::inSection(const std::function<void()>& access)
{
    // An empty section means that the record needs no guarding, and access runs directly.
    // Otherwise the owner's function decides whether it runs, and its answer is passed on.
    if (m_section)
        return m_section(access);
    access();
    return true;
}

void Tubeinternalproperties::set(TubeParameters* pRecord, RecordSection section)
{
    // The record is borrowed and must outlive its use here; null detaches the dialog, and the
    // handlers then write nothing. Before the controls exist, the record is only remembered and no
    // values are loaded.
    m_pRecord = pRecord;
    m_section = std::move(section);
    if (m_pRecord == nullptr || m_pMu == nullptr)
        return;
    // Filled inside the section and used after it. If the section is refused, sliders and record
    // both stay as they were.
    float given[kSliderCount] = {};
    if (!inSection([&] {
            for (int iRow = 0; iRow < kSliderCount; ++iRow)
                given[iRow] = fieldOf(*m_pRecord, kRows[iRow].offset);
        }))
        return;
    // The sliders are windows: they are set outside the section, which only copies numbers.
    for (int iRow = 0; iRow < kCapacitanceRow; ++iRow)
        sliderOfRow(iRow)->setValue(checkedForSlider(given[iRow]));
    // A stored 2.4e-12 F shows as 2.4. A NaN is still one after the division and reaches the
    // slider's own check.
    m_pCapacitance->setValue(checkedForSlider(given[kCapacitanceRow]) / kPicofarad);
    // Brings the record in line with the bound values after loading, in case a slider kept
    // something other than what it was given. The capacitance is not written back; it changes only
    // when its slider moves.
    writeConstants();
}

// The five bound values, as the sliders keep them, into the record.
void Tubeinternalproperties::writeConstants()
{
    if (m_pRecord == nullptr)
        return;
    // A refused section is not reported. The values remain in m_fConstants, and the next move of
    // any of the five sliders writes them all again.
    inSection([&] {
        for (int iRow = 0; iRow < kCapacitanceRow; ++iRow)
            fieldOf(*m_pRecord, kRows[iRow].offset) = m_fConstants[iRow];
    });
}

void Tubeinternalproperties::OnSliderConstant(wxScrollEvent&)
{
    writeConstants();
}

void Tubeinternalproperties::OnSliderCapacitance(wxScrollEvent&)
{
    if (m_pRecord == nullptr || m_pCapacitance == nullptr)
        return;
    // The slider is a window, so it is read before the section is entered; 1.5 on the slider
    // becomes 1.5e-12 F.
    const float farads = m_pCapacitance->getValue() * kPicofarad;
    inSection([&] { m_pRecord->gridPlateCapacitanceF = farads; });
}

void Tubeinternalproperties::OnClose(wxCloseEvent&)
{
    // EndModal is allowed only while the dialog runs modally. Otherwise the window is hidden, not
    // destroyed, so it can be shown again with its controls and record.
    if (IsModal())
        EndModal(0);
    else
        Hide();
}

void Tubeinternalproperties::OnCharHook(wxKeyEvent& event)
{
    kwxCloseOnEscape(*this, event);
}

void Tubeinternalproperties::OnButtonDone(wxCommandEvent&)
{
    // There is nothing to commit or undo, as the sliders have already written their values; the
    // modal result is 0, just as when the window is closed.
    if (IsModal())
        EndModal(0);
    else
        Hide();
}
