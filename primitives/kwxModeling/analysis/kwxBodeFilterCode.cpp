// The Bode presenter's three correction filters: their design from the filter pages' settings, and the source
// lines that set up the same filters elsewhere.
#include "kwxBodeFilterCode.h"

#include <charconv>
#include <initializer_list>

namespace {

// printf's "%.Nf" without the locale: the shortest correctly rounded fixed form.
std::string fixed(double value, int decimals)
{
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("0");
}

// "FILTERn.call(getSampleRate(), a, b);\n"
std::string setupLine(int slot, const char* call, std::initializer_list<std::string> arguments)
{
    std::string line = "FILTER" + std::to_string(slot + 1) + "." + call + "(getSampleRate()";
    for (const std::string& argument : arguments)
        line += ", " + argument;
    return line + ");\n";
}

// The type as the design and the text compare it: second-order types exist only on slot 1 (filter 2).
int typeOf(const BodePresenterSettings& settings, int slot)
{
    const float type = settings.filterType[slot];
    for (int t = BODE_FILTER_LOWPASS; t <= BODE_FILTER_LOWPASS_2ND; ++t)
        if (type == static_cast<float>(t))
            return t >= BODE_FILTER_EQ && slot != 1 ? BODE_FILTER_NONE : t;
    return BODE_FILTER_NONE;
}

void designSlot(kwxBodeFilter& filter, int type, double fs, double f, double g, double q)
{
    switch (type) {
    case BODE_FILTER_LOWPASS: filter.setupLP(fs, f, kwxBodeFirstOrderQ); break;
    case BODE_FILTER_HIGHPASS: filter.setupHP(fs, f, kwxBodeFirstOrderQ); break;
    case BODE_FILTER_LOWSHELF_M: filter.setupLSm(fs, f, g, kwxBodeFirstOrderQ); break;
    case BODE_FILTER_HIGHSHELF_M: filter.setupHSm(fs, f, g, kwxBodeFirstOrderQ); break;
    case BODE_FILTER_EQ: filter.setupEQ(fs, f, g, q); break;
    case BODE_FILTER_LOWPASS_2ND: filter.setupLP(fs, f, q); break;
    default: break; // no filter: the unity pass stays
    }
}

std::string slotCode(const BodePresenterSettings& settings, int slot)
{
    const std::string f = fixed(settings.filterFrequency[slot], 1);
    const std::string g = fixed(kwxBodeBandGainDB(settings, slot), 3);
    const std::string q = fixed(settings.filterQ, 3);
    switch (typeOf(settings, slot)) {
    case BODE_FILTER_LOWPASS: return setupLine(slot, "setupLP", {f});
    case BODE_FILTER_HIGHPASS: return setupLine(slot, "setupHP", {f});
    case BODE_FILTER_LOWSHELF_M: return setupLine(slot, "setupLSm", {f, g});
    case BODE_FILTER_HIGHSHELF_M: return setupLine(slot, "setupHSm", {f, g});
    case BODE_FILTER_EQ: return setupLine(slot, "setupEQ", {f, g, q});
    case BODE_FILTER_LOWPASS_2ND: return setupLine(slot, "setupLP", {f, q});
    default: return std::string();
    }
}

} // namespace

float kwxBodeBandGainDB(const BodePresenterSettings& settings, int slot)
{
    return settings.fineDb[slot] + settings.coarseDb[slot];
}

float kwxBodeTotalGainDB(const BodePresenterSettings& settings)
{
    return settings.coarseGain + settings.fineGain;
}

void kwxDesignBodeFilters(const BodePresenterSettings& settings, double sampleRate,
                          kwxBodeFilter (&slots)[kwxBodeFilterSlots])
{
    for (int slot = 0; slot < kwxBodeFilterSlots; ++slot) {
        kwxBodeFilter& filter = slots[slot];
        filter.setupNeutral(false);
        filter.reset();
        designSlot(filter, typeOf(settings, slot), sampleRate, settings.filterFrequency[slot],
                   kwxBodeBandGainDB(settings, slot), settings.filterQ);
        if (slot == 0)
            filter.setGainDB(kwxBodeTotalGainDB(settings));
    }
}

std::string kwxBodeFilterCode(const BodePresenterSettings& settings)
{
    std::string code = slotCode(settings, 0);
    // The gain line follows any chosen type of filter 1, also one this page cannot design.
    if (settings.filterType[0] > 0.0f)
        code += "FILTER1.setGainDB(" + fixed(kwxBodeTotalGainDB(settings), 3) + ");\n";
    code += slotCode(settings, 1);
    code += slotCode(settings, 2);
    return code;
}

std::string kwxBodeTotalGainLabel(const BodePresenterSettings& settings)
{
    return "Total gain: " + fixed(kwxBodeTotalGainDB(settings), 3) + "dB";
}
