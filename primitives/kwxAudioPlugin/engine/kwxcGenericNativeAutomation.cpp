// The engine's side of host automation: the automatable list, sends to the host inside edit gestures, and the
// host's reads and writes offered to the chain modules, with the value cache of the stock table.
#include "kwxcGenericNative.h"

#include "kwxModuleCatalogue.h"
#include "kwxLog/kwxLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Carries parameter values between the engine and its host in both directions. For a host read or
// write, the host's index picks a stock id from m_automatableIds, and the entry's kind picks the
// float, bool or int call made on the chain modules. The first module that knows the id settles
// it, and the entry's cached value stands in when none does. Sends go out under the entry's
// automationIndex, and a float send may open an edit gesture that endParameterEdit closes. Host
// reads and writes hold m_lock while they walk the chain.
enum class kwxHostValue { Usable, Invalid };

// Host values on their float pattern: zero and normal numbers pass, a denormal becomes 0, inf/NaN are invalid.
kwxHostValue sanitizeHostValue(float& fValue)
{
    if (!std::isfinite(fValue))
        return kwxHostValue::Invalid;
    if (std::fpclassify(fValue) == FP_SUBNORMAL)
        fValue = 0.0f;
    return kwxHostValue::Usable;
}

// Guards values on their way out to the host. A result that is not finite, such as a division by
// an empty range, becomes 0.5, the middle of the normalised range; the own-unit read uses the same
// fallback.
float sanitizeRead(float fValue)
{
    if (sanitizeHostValue(fValue) == kwxHostValue::Invalid)
        return 0.5f;
    return fValue;
}

// These strings go to log lines only. An unknown kind still gets a text, so the result can be
// passed to a %s format without a null check.
const char* kindName(std::int32_t kind)
{
    switch (kind) {
    case KWX_PARAMETER_KIND_CONTINUOUS:
        return "bIsFloat";
    case KWX_PARAMETER_KIND_SWITCH:
        return "bIsBool";
    case KWX_PARAMETER_KIND_STEPPED:
        return "bIsInt";
    default:
        return "UNKNOWN TYPE";
    }
}

// What the first owning chain module answered, in its kind.
struct kwxOwnerAnswer {
    // While this is false the value fields carry no answer. When it is true, only the field that
    // matches the requested kind was asked for.
    bool bAnswered = false;
    float fValue = 0.0f;
    int iValue = 0;
    bool bValue = false;
};

// Asks the modules in chain order and stops at the first one that returns non-zero. An unknown
// kind asks nobody, so it ends as unanswered and the callers fall back to the cache. The caller
// must hold m_lock, since the module pointers are used directly.
kwxOwnerAnswer askChain(const std::vector<Vo_miscCoreAccess*>& chain, int id, std::int32_t kind)
{
    kwxOwnerAnswer answer;
    for (Vo_miscCoreAccess* pModule : chain) {
        int known = 0;
        if (kind == KWX_PARAMETER_KIND_CONTINUOUS)
            known = pModule->getStockParameterFloat(id, answer.fValue);
        else if (kind == KWX_PARAMETER_KIND_SWITCH)
            known = pModule->getStockParameterBool(id, answer.bValue);
        else if (kind == KWX_PARAMETER_KIND_STEPPED)
            known = pModule->getStockParameterInt(id, answer.iValue);
        if (known != 0) {
            answer.bAnswered = true;
            return answer;
        }
    }
    return answer;
}

// A stepped value: floor(x + 0.01) in double, held inside the int range, since a host may send any finite value.
int steppedValue(float fScaled)
{
    // The added 0.01 lets a value that rounding left just below a step still reach it: 2.995
    // becomes 3.005 and gives 3, while 2.98 becomes 2.99 and gives 2. Floor, unlike a plain cast,
    // also works downwards for negative values: -1.5 gives -2.
    const double stepped = std::floor(static_cast<double>(fScaled) + 0.01);
    // Converting a double outside the int range to int is undefined in C++, so both ends are cut
    // off before the cast. The negated test would also catch NaN.
    if (!(stepped < static_cast<double>(std::numeric_limits<int>::max())))
        return std::numeric_limits<int>::max();
    if (stepped <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(stepped);
}

// Offers a value to the chain in chain order; the first module that takes it ends the walk.
Vo_miscCoreAccess* offerChain(const std::vector<Vo_miscCoreAccess*>& chain, int id, std::int32_t kind, float fScaled,
                              bool bSwitch)
{
    for (Vo_miscCoreAccess* pModule : chain) {
        int taken = 0;
        if (kind == KWX_PARAMETER_KIND_CONTINUOUS)
            taken = pModule->setStockParameterFloat(id, fScaled);
        else if (kind == KWX_PARAMETER_KIND_SWITCH)
            taken = pModule->setStockParameterBool(id, bSwitch);
        else if (kind == KWX_PARAMETER_KIND_STEPPED)
            taken = pModule->setStockParameterInt(id, steppedValue(fScaled));
        if (taken != 0)
            return pModule;
    }
    return nullptr;
}

} // namespace

// Both the general enable and this engine's own flag must be set. The sends, the edit gesture
// calls and the host reads and writes test this first; the count and the entry lookup below do
// not, so the list looks the same to the host either way.
template <typename T, int N>
bool kwxcGenericNative<T, N>::isAutomationOn() const
{
    return isAutomationEnabled() && m_bAutomation;
}

template <typename T, int N>
int kwxcGenericNative<T, N>::getAutomatableParameterCount()
{
    return static_cast<int>(m_automatableIds.size());
}

// Turns a host index into the stock entry through m_automatableIds. The pointer leads into the
// engine's own table, so a write through it changes the cached value. It takes no lock itself; the
// host reads and writes call it with m_lock held.
template <typename T, int N>
StockParameter* kwxcGenericNative<T, N>::getAutomatableParameter(int iAutoParameterIndex)
{
    if (iAutoParameterIndex < 0 || iAutoParameterIndex >= static_cast<int>(m_automatableIds.size()))
        return nullptr;
    return &m_stockParameters[m_automatableIds[iAutoParameterIndex]];
}

// Steps 1 to 3 of every send: the automatable entry, or null when nothing is to be sent.
template <typename T, int N>
const StockParameter* kwxcGenericNative<T, N>::automatableEntryToSend(int iStockParameterIndex, bool& bResult)
{
    // The result is meant for the caller to return when the entry is null. Automation being off
    // counts as success, since there is nothing to send, while a bad index or a missing host
    // counts as failure.
    bResult = true;
    if (!isAutomationOn())
        return nullptr;
    bResult = false;
    // The range test has to come first, because the automationIndex test already reads the table.
    // A negative automationIndex marks an entry that is not offered to the host.
    if (iStockParameterIndex < 0 || iStockParameterIndex >= KWX_STOCK_PARAMETERS ||
        m_stockParameters[iStockParameterIndex].automationIndex < 0) {
        KWX_LOG(KWX_LOG_ERROR, "iStockParameterIndex %d not automatable. Please find cause of misunderstanding.",
                iStockParameterIndex);
        return nullptr;
    }
    if (m_pHost == nullptr)
        return nullptr;
    bResult = true;
    return &m_stockParameters[iStockParameterIndex];
}

template <typename T, int N>
void kwxcGenericNative<T, N>::logAutomationSend(const StockParameter& p, float fValue, float fMin, float fMax)
{
    // Leaves early when nobody reads the log. A missing name is printed as an empty text, since a
    // null must not reach %s.
    if (!kwxLogIsActive())
        return;
    KWX_LOG(KWX_LOG_TEXTDUMP, "Sending automation. Parameter %d, name %s, value %f. (Min = %f, Max = %f)",
            p.automationIndex, p.name != nullptr ? p.name : "", fValue, fMin, fMax);
}

// Only continuous sends open the host's edit gesture (int and bool sends never do): the product's rule.
template <typename T, int N>
bool kwxcGenericNative<T, N>::sendAutomationFloat(int iStockParameterIndex, float fValue)
{
    bool bResult = false;
    const StockParameter* p = automatableEntryToSend(iStockParameterIndex, bResult);
    if (p == nullptr)
        return bResult;
    // The gesture is opened by the first float send and not by beginParameterEdit. Later sends
    // find the index set and skip beginEdit, so a drag of ten values gives one beginEdit and ten
    // value calls, until endParameterEdit closes it.
    if (m_iCurrentAutomatableParameter == -1) {
        m_iCurrentAutomatableParameter = p->automationIndex;
        m_pHost->beginEdit(p->automationIndex);
    }
    logAutomationSend(*p, fValue, p->min, p->max);
    m_pHost->setParameterAutomatedFloat(p->automationIndex, fValue, p->min, p->max);
    return true;
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::sendAutomationInt(int iStockParameterIndex, int iValue)
{
    bool bResult = false;
    const StockParameter* p = automatableEntryToSend(iStockParameterIndex, bResult);
    if (p == nullptr)
        return bResult;
    logAutomationSend(*p, static_cast<float>(iValue), 0.0f, 1000000.0f);
    // The entry holds its limits as floats and the host call takes ints, so any fraction is cut
    // off towards zero.
    m_pHost->setParameterAutomatedInt(p->automationIndex, iValue, static_cast<int>(p->min), static_cast<int>(p->max));
    return true;
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::sendAutomationBool(int iStockParameterIndex, bool bValue)
{
    bool bResult = false;
    const StockParameter* p = automatableEntryToSend(iStockParameterIndex, bResult);
    if (p == nullptr)
        return bResult;
    // The log line shows a switch as 0 or 1 to share the float format; the host gets the bool
    // itself.
    logAutomationSend(*p, bValue ? 1.0f : 0.0f, 0.0f, 1.0f);
    m_pHost->setParameterAutomatedBool(p->automationIndex, bValue);
    return true;
}

// Makes no call to the host. It only sets the index to -1, which lets the next sendAutomationFloat
// open a gesture for its own parameter.
template <typename T, int N>
void kwxcGenericNative<T, N>::beginParameterEdit()
{
    if (!isAutomationOn() || m_pHost == nullptr)
        return;
    if (m_iCurrentAutomatableParameter != -1)
        KWX_LOG(KWX_LOG_BUG, "m_iCurrentAutomatableParameter != -1, Forcing... Probably double click.");
    m_iCurrentAutomatableParameter = -1;
}

// Closes the gesture under the index remembered when it was opened. If no float was sent since
// beginParameterEdit, the index is still -1 and the host gets no endEdit without a matching
// beginEdit.
template <typename T, int N>
void kwxcGenericNative<T, N>::endParameterEdit()
{
    if (!isAutomationOn() || m_pHost == nullptr || m_iCurrentAutomatableParameter == -1)
        return;
    m_pHost->endEdit(m_iCurrentAutomatableParameter);
    m_iCurrentAutomatableParameter = -1;
}

template <typename T, int N>
float kwxcGenericNative<T, N>::getHostAutomationFloat_0_1_Now(int iAutoParameterIndex)
{
    if (!isAutomationOn())
        return 0.0f;
    // Held from the entry lookup to the end, so the modules asked below cannot be deleted by a
    // chain edit meanwhile.
    wxCriticalSectionLocker lock(m_lock);
    const StockParameter* p = getAutomatableParameter(iAutoParameterIndex);
    if (p == nullptr) {
        KWX_LOG(KWX_LOG_ERROR, "iAutoParameterIndex out of range");
        return 0.0f;
    }
    const int id = m_automatableIds[iAutoParameterIndex];
    const kwxOwnerAnswer answer = askChain(m_chain, id, p->kind);
    if (answer.bAnswered) {
        // Modules answer in the parameter's own units, so the value is mapped back to 0..1. With
        // min -12 and max 12, an answer of 6 gives (6 + 12) / 24 = 0.75. If min equals max the
        // division is not finite, and sanitizeRead below turns it into 0.5.
        const float range = p->max - p->min;
        float result = 0.0f;
        if (p->kind == KWX_PARAMETER_KIND_CONTINUOUS)
            result = (answer.fValue - p->min) / range;
        else if (p->kind == KWX_PARAMETER_KIND_SWITCH)
            result = answer.bValue ? 1.0f : 0.0f;
        else
            result = (static_cast<float>(answer.iValue) - p->min) / range;
        result = sanitizeRead(result);
        KWX_LOG(KWX_LOG_VERBOSE, "getHostAutomationFloat_0_1_Now returning: (%d, %f)", iAutoParameterIndex, result);
        return result;
    }
    // No owner: the cache, as a normalised value. Before any write it holds the minimum in own units, and an
    // own-unit write leaves own units there; clamping to 0..1 keeps the answer a value the host can use.
    const float result = std::clamp(p->value, 0.0f, 1.0f);
    KWX_LOG(KWX_LOG_WARNING, "Parameter currently not automatable. Using caching value... (%d, %f, %f)", id,
            p->value, result);
    return result;
}

// Same path as the normalised read, but the answer stays in the parameter's own units. Without an
// owner the cached value is returned as it stands, with no clamping.
template <typename T, int N>
float kwxcGenericNative<T, N>::getHostAutomationFloat_Now(int iAutoParameterIndex)
{
    if (!isAutomationOn())
        return 0.0f;
    wxCriticalSectionLocker lock(m_lock);
    const StockParameter* p = getAutomatableParameter(iAutoParameterIndex);
    if (p == nullptr) {
        KWX_LOG(KWX_LOG_ERROR, "iAutoParameterIndex out of range");
        return 0.0f;
    }
    KWX_LOG(KWX_LOG_VERBOSE, "%s", kindName(p->kind));
    const int id = m_automatableIds[iAutoParameterIndex];
    const kwxOwnerAnswer answer = askChain(m_chain, id, p->kind);
    if (!answer.bAnswered) {
        KWX_LOG(KWX_LOG_WARNING, "Parameter currently not automatable. Using cache value... (%d, %f)",
                iAutoParameterIndex, p->value);
        return p->value;
    }
    float result = 0.0f;
    if (p->kind == KWX_PARAMETER_KIND_CONTINUOUS) {
        result = answer.fValue;
    } else if (p->kind == KWX_PARAMETER_KIND_STEPPED) {
        result = static_cast<float>(answer.iValue);
    } else {
        result = answer.bValue ? 1.0f : 0.0f;
        // A module keeps just on or off, while the host may have written something in between. If
        // it wrote 0.7 and the module says on, both sides agree and 0.7 is returned instead of
        // 1.0. If the module has since been switched off, they disagree and 0.0 is returned.
        if (answer.bValue == (p->value > 0.5f)) {
            KWX_LOG(KWX_LOG_WARNING, "The actual boolean value of this parameter is the same as the one that is "
                                     "cached. We will therefor take a chance at returning the cached floating point "
                                     "value. Some hosts answer this way.");
            KWX_LOG(KWX_LOG_WARNING, "Returning %f instead of %f", p->value, result);
            result = p->value;
        }
    }
    result = sanitizeRead(result);
    KWX_LOG(KWX_LOG_VERBOSE, "getHostAutomationFloat_Now returning: (%d, %f)", iAutoParameterIndex, result);
    return result;
}

// Common path of both host writes: check the value, cache it, scale it if normalised, then offer
// it to the chain. It returns true when a module took the value or automation is off. False can
// also mean that the value was only cached.
template <typename T, int N>
bool kwxcGenericNative<T, N>::setHostAutomation(int iAutoParameterIndex, float fValue, bool bNormalised)
{
    if (!isAutomationOn())
        return true;
    if (kwxLogIsActive()) {
        const wxString name = getAutomatableParameterName(iAutoParameterIndex);
        KWX_LOG(KWX_LOG_TEXTDUMP, "Incoming automation. Parameter %d, name %s, value %f", iAutoParameterIndex,
                static_cast<const char*>(name.utf8_str()), fValue);
    }
    // Runs before the cache is written, so inf or NaN from the host reaches neither the table nor
    // a module.
    if (sanitizeHostValue(fValue) == kwxHostValue::Invalid) {
        KWX_LOG(KWX_LOG_ERROR, "Tried to feed invalid number through automation. iAutoParameterIndex %d",
                iAutoParameterIndex);
        return false;
    }
    wxCriticalSectionLocker lock(m_lock);
    StockParameter* p = getAutomatableParameter(iAutoParameterIndex);
    if (p == nullptr) {
        KWX_LOG(KWX_LOG_ERROR, "iAutoParameterIndex out of range");
        return false;
    }
    if (!bNormalised)
        KWX_LOG(KWX_LOG_VERBOSE, "%s", kindName(p->kind));
    const int id = m_automatableIds[iAutoParameterIndex];
    // The cache takes the host's value unscaled and before the chain is asked. It is therefore
    // current even when no module owns the parameter, and the two reads can fall back to it.
    p->value = fValue;
    // With min -12 and max 12, a normalised 0.25 becomes -12 + 24 * 0.25 = -6. The switch state in
    // the call below is taken from fValue itself, where anything above 0.5 is on.
    const float scaled = bNormalised ? p->min + (p->max - p->min) * fValue : fValue;
    // A host write goes to the first owning module in chain order only (the product's rule).
    if (Vo_miscCoreAccess* pOwner = offerChain(m_chain, id, p->kind, scaled, fValue > 0.5f)) {
        pOwner->reflectGUI();
        return true;
    }
    KWX_LOG(KWX_LOG_WARNING, "Parameter currently not automatable. Caching instead... (%d, %f)",
            bNormalised ? id : iAutoParameterIndex, fValue);
    return false;
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::setHostAutomationFloat_0_1_Now(int iAutoParameterIndex, float fValue)
{
    return setHostAutomation(iAutoParameterIndex, fValue, true);
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::setHostAutomationFloat_Now(int iAutoParameterIndex, float fValue)
{
    return setHostAutomation(iAutoParameterIndex, fValue, false);
}

// The members are defined in a .cpp file, so they exist only for the combinations named here.
// Another sample type would need its own line.
template class kwxcGenericNative<float, 0>;
template class kwxcGenericNative<double, 1>;
