// The level editor: one slider over a module's level, writing its gain arrays element by element, each element
// whole, so the audio thread reads either the old or the new value. GUI thread, writes under the engine lock.
#include "TweakModuleDB.h"

#include "kwxDspBase/kwxCrackers.h"
#include "kwxSlider/kwxSlider.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>

#include <atomic>
#include <cmath>

// Turns a decibel slider into a stored level and two arrays of linear factors, in single or double
// precision. A setStruct overload stores the pointers of its precision, clears those of the other
// and calls bindLevel, which shows the level and stores it back. From then on each scroll event
// reads the slider, stores the level, derives gain and reciprocal and fills the arrays, all inside
// withRecords. Done has nothing left to write and just ends the modal run.
wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleDB, kwxTweakEditor);

wxBEGIN_EVENT_TABLE(TweakModuleDB, kwxTweakEditor)
    EVT_BUTTON(kwxTweakEditor::kDoneId, TweakModuleDB::OnSDoneClick)
wxEND_EVENT_TABLE()

namespace {

// Relaxed order keeps a single element whole but promises nothing between elements: while the loop
// runs, a reader may meet new gains beside old ones, or a new gain with an old reciprocal.
template <class E>
void writeWhole(E* pArray, int iCount, E value)
{
    if (pArray == nullptr)
        return;
    for (int i = 0; i < iCount; ++i)
        std::atomic_ref<E>(pArray[i]).store(value, std::memory_order_relaxed);
}

} // namespace

TweakModuleDB::TweakModuleDB(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                             const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

void TweakModuleDB::clearControls()
{
    m_pLevel = nullptr;
}

void TweakModuleDB::CreateControls()
{
    m_pGainsFloat = m_pReciprocalsFloat = nullptr;
    m_pGainsDouble = m_pReciprocalsDouble = nullptr;
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    SetSizer(pTop);
    m_pLevel = new kwxSlider(this, kLevelId, wxDefaultPosition, wxSize(175, 16), wxNO_BORDER, wxDefaultValidator,
                             "control");
    m_pLevel->setBitmapPath("skins");
    m_pLevel->setType(1);
    m_pLevel->setMidiLearnEnabled(false);
    m_pLevel->setVertical(false);
    m_pLevel->setLog(-1.0f);
    m_pLevel->setLabel("Level");
    m_pLevel->setMin(-32.0f);
    m_pLevel->setMax(32.0f);
    m_pLevel->setValuePrintf("%.2f dB");
    // Tracking events are bound as well as the final ones, so the level follows a drag. An event
    // that repeats the same position merely writes the same values again.
    for (const wxEventTypeTag<wxScrollEvent>& type : {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
                             wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
                             wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED})
        Bind(type, &TweakModuleDB::OnLevelScroll, this, kLevelId);
    pTop->Add(m_pLevel, 0, wxGROW | wxALL, 5);
    auto* pDone = new wxButton(this, kDoneId, _("Done"));
    pDone->SetDefault();
    pTop->Add(pDone, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
}

// Dividing by 8.656 turns decibels into a natural exponent: 0 dB gives 1, 6 dB gives exp(0.693),
// about 2, and the slider's ends of -32 and 32 dB give about 0.025 and 40.3. The silence test is
// an exact comparison, so a level merely close to that constant still goes through exp.
float TweakModuleDB::gainOf(float levelDB)
{
    if (levelDB == KWX_SILENCE_DB)
        return 0.0f;
    return std::exp(levelDB / 8.656f);
}

// A gain of 0 yields 1 rather than an infinite reciprocal, so the arrays stay finite.
float TweakModuleDB::reciprocalOf(float gain)
{
    return gain == 0.0f ? 1.0f : 1.0f / gain;
}

// Binding sets the slider to the stored level: checked (each replacement logged), clamped and written back.
void TweakModuleDB::bindLevel()
{
    // One of the two level pointers must be set by now, as the double one is read without a test;
    // both setStruct overloads ensure it by refusing a null level.
    m_fShownLevel = m_pLevelFloat != nullptr ? *m_pLevelFloat : static_cast<float>(*m_pLevelDouble);
    m_pLevel->bindVariable(&m_fShownLevel);
    // Must follow the binding, which may have clamped the shown value: a stored 40 dB goes back as
    // 32.
    storeLevel();
}

void TweakModuleDB::storeLevel()
{
    if (m_pLevelFloat != nullptr)
        std::atomic_ref<float>(*m_pLevelFloat).store(m_fShownLevel, std::memory_order_relaxed);
    if (m_pLevelDouble != nullptr)
        std::atomic_ref<double>(*m_pLevelDouble).store(m_fShownLevel, std::memory_order_relaxed);
}

bool TweakModuleDB::setStruct(float* pLevelDB, float* pGains, float* pReciprocalGains, int iCount)
{
    if (pLevelDB == nullptr)
        return false;
    return withRecords([&](Vo_miscCoreAccess*) {
        m_pLevelFloat = pLevelDB;
        m_pLevelDouble = nullptr;
        m_pGainsFloat = pGains;
        m_pReciprocalsFloat = pReciprocalGains;
        // Clearing the other precision keeps a later move from writing arrays of an earlier
        // binding; bindLevel comes last because it picks its source from these pointers.
        m_pGainsDouble = m_pReciprocalsDouble = nullptr;
        m_iCount = iCount;
        bindLevel();
    });
}

bool TweakModuleDB::setStruct(double* pLevelDB, double* pGains, double* pReciprocalGains, int iCount)
{
    if (pLevelDB == nullptr)
        return false;
    return withRecords([&](Vo_miscCoreAccess*) {
        m_pLevelFloat = nullptr;
        m_pLevelDouble = pLevelDB;
        m_pGainsFloat = m_pReciprocalsFloat = nullptr;
        m_pGainsDouble = pGains;
        m_pReciprocalsDouble = pReciprocalGains;
        m_iCount = iCount;
        bindLevel();
    });
}

// A count below 1 writes nothing; a null array is skipped.
void TweakModuleDB::writeArrays(float gain, float reciprocal)
{
    writeWhole(m_pGainsFloat, m_iCount, gain);
    writeWhole(m_pReciprocalsFloat, m_iCount, reciprocal);
    // The double arrays receive the single-precision result widened, so both precisions hold the
    // same factors.
    writeWhole(m_pGainsDouble, m_iCount, static_cast<double>(gain));
    writeWhole(m_pReciprocalsDouble, m_iCount, static_cast<double>(reciprocal));
}

// The slider has written the shown level; the value read back is whole decibels while Ctrl is held.
void TweakModuleDB::OnLevelScroll(wxScrollEvent&)
{
    if (m_pLevelFloat == nullptr && m_pLevelDouble == nullptr)
        return;
    withRecords([&](Vo_miscCoreAccess*) {
        const float v = m_pLevel->getValue();
        m_fShownLevel = v;
        storeLevel();
        const float g = gainOf(v);
        writeArrays(g, reciprocalOf(g));
    });
}

void TweakModuleDB::OnSDoneClick(wxCommandEvent&)
{
    if (IsModal())
        EndModal(kDone);
}
