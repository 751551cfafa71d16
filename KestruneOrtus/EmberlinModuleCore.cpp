/*
 * Implements the shared base around one parameter block, which presets, stock-parameter reads and
 * tweak pages all work on. Loading a preset changes that block and nothing else here. Its values
 * reach the running parts when updateSwitches and prepareSignalIO are called, while
 * applySupplyDirectFactor goes the other way and writes a supply value into the block.
 */
#include "EmberlinModuleCore.h"

#include "EmberlinControls.h"

#include <cstring>
#include <type_traits>

static_assert(std::is_trivially_copyable_v<EmberlinParameters>, "the block is copied and zero-filled as bytes");

// Keeps a reference to the defaults, so they must outlive the module.
template <class T, int N>
EmberlinModuleCore<T, N>::EmberlinModuleCore(Vo_miscNativeAccess* pEngine, const EmberlinDefaults& defaults,
                                             unsigned controls, EmberlinFaceMaker makeFace)
    : kwxcModuleCore<T, N>(pEngine), m_defaults(defaults), m_uControls(controls), m_makeFace(makeFace)
{
    // The defaults skip the reserved bytes and, for the power amp, five tube records. Zeroing
    // first gives those a fixed content, which OnGetPreset also stores.
    std::memset(static_cast<void*>(&m_parameters), 0, sizeof m_parameters);
    EmberlinModuleCore::OnSetPreset(nullptr, 0);
}

template <class T, int N>
kwxModulePanel* EmberlinModuleCore<T, N>::createGUI(wxWindow* pParent, const wxPoint& position)
{
    if (pParent == nullptr)
        return nullptr;
    return m_makeFace(pParent, this, this->getEngine(), position);
}

// The pages get pointers into m_parameters and to the running supply and signal I/O, so the module
// must outlive the dialog's use of them.
template <class T, int N>
int EmberlinModuleCore<T, N>::buildTweakStages(tweakModuleDialog* pDialog)
{
    EmberlinTweakPages pages{*pDialog, m_parameters};
    addStagePages(pages);
    pDialog->addPowerSupplyPage(&m_parameters.powerSupply, &m_powerSupply);
    pDialog->addTransformerPage(&m_parameters.transformer);
    pDialog->addFeedbackPage(&m_parameters.feedback);
    pDialog->addSignalIOPage(&m_parameters.signalIO, &m_signalIO);
    return 1;
}

template <class T, int N>
void EmberlinModuleCore<T, N>::updateSwitches()
{
    if (m_pSwitched != nullptr)
        m_pSwitched->updateSwitches(m_parameters, T(this->getProcessingSampleRate()));
}

// Null selects the defaults, written over the present block without zeroing it. A size of 0 or
// less with a non-null pointer changes nothing, yet still returns 1.
template <class T, int N>
int EmberlinModuleCore<T, N>::OnSetPreset(const void* pBlock, int iSize)
{
    if (pBlock == nullptr)
        writeEmberlinDefaults(m_parameters, m_defaults);
    else
        loadEmberlinPayload(m_parameters, pBlock, iSize);
    return 1;
}

// The array comes from new[] and no pointer to it is kept here.
template <class T, int N>
unsigned char* EmberlinModuleCore<T, N>::OnGetPreset()
{
    auto* pCopy = new unsigned char[EmberlinParameters::STORED_SIZE];
    writeEmberlinParameters(m_parameters, pCopy, EmberlinParameters::STORED_SIZE);
    return pCopy;
}

// The integer output stays untouched, since the ids are either floats or switches.
template <class T, int N>
int EmberlinModuleCore<T, N>::OnGetStockParameter(int id, float& fValue, int&, bool& bValue)
{
    return readEmberlinControl(m_parameters, m_uControls, id, fValue, bValue) ? 1 : 0;
}

template <class T, int N>
void EmberlinModuleCore<T, N>::prepareSignalIO(float fs)
{
    m_signalIO.setSampleRate(fs);
    m_signalIO.setParameters(&m_parameters.signalIO);
}

// Both ends are included and must lie within 0..7; first above last does nothing.
template <class T, int N>
void EmberlinModuleCore<T, N>::applySupplyDirectFactor(int first, int last)
{
    const float direct = static_cast<float>(m_powerSupply.getDirectFactor());
    for (int t = first; t <= last; ++t)
        m_parameters.tubes[t].sagSupplyRatio = direct;
}

// The member bodies are in this source file, so another combination of T and N would need its own
// line here to link.
template class EmberlinModuleCore<float, 0>;
template class EmberlinModuleCore<double, 1>;
