/*
 * Merges two kinds of constant data into one contiguous array of parameter rows: the rows written
 * out by hand, then the equaliser rows generated from six roles times eight bands. The first
 * request for the rows builds the array and the generated names in static storage; later requests
 * return the same pointer, so callers may keep it and must not free it. The host order is a
 * separate constant table that refers to rows by stock id and needs no building.
 */
#include "KortusStockParameters.h"

#include <array>
#include <cstdio>
#include <mutex>

namespace {

// One-letter names keep the tables below readable. S occurs just once, for the equaliser's filter
// type.
constexpr ParameterKind S = PARAMETER_KIND_STEPPED;
constexpr ParameterKind C = PARAMETER_KIND_CONTINUOUS;
constexpr ParameterKind W = PARAMETER_KIND_SWITCH;

// Rows are sorted by stock id but have gaps, so a position is not an id: id 19 sits at position 5.
// The ids from 11 to 18 and others missing here belong to the equaliser bands. Names repeat
// ("Output level" is both 28 and 113), so a row can be identified only by its id.
constexpr KortusStockParameterRow kNamedRows[] = {
    {0, "Preamp Gain", "Pre Gain", 0, 10, C},
    {1, "Bass (tone control)", "Bass", 0, 10, C},
    {2, "Mid (tone control)", "Mid", 0, 10, C},
    {3, "Treble (tone control)", "Treble", 0, 10, C},
    {4, "Clean", "CleanDrt", 0, 1, W},
    {19, "Enable or disable feature 1", nullptr, 0, 1, W},
    {20, "Enable or disable feature 2", nullptr, 0, 1, W},
    {21, "Enable or disable feature 3", nullptr, 0, 1, W},
    {22, "Enable or disable feature 4", nullptr, 0, 1, W},
    {23, "Power amp drive", "Drive", 0, 10, C},
    {24, "Reverb length", "RevrbLen", 0, 3000, C},
    {28, "Output level", "Out Vol", -32, 32, C},
    {29, "From frequency", nullptr, 100, 500, C},
    {30, "To frequency", nullptr, 200, 2000, C},
    {31, "LFO rate", nullptr, 0, 10, C},
    {72, "Echo amount", nullptr, -24, 0, C},
    {106, "Gain type 1", "Pre 1", 0, 10, C},
    {107, "Gain type 2", "Pre 2", 0, 10, C},
    {108, "Gain type 3", "Pre 3", 0, 10, C},
    {110, "Compression", nullptr, 0, 10, C},
    {111, "Threshold", nullptr, -48, 0, C},
    {112, "Attack", nullptr, 0, 10, C},
    {113, "Output level", nullptr, -16, 16, C},
    {114, "Enable or disable module", nullptr, 0, 1, W},
    {122, "Blend type 1", nullptr, 0, 10, C},
    {123, "Blend type 2", nullptr, 0, 10, C},
    {124, "Blend type 3", nullptr, 0, 10, C},
    {127, "Enhancer frequency", nullptr, 1000, 3000, C},
    {128, "Enhancer delay", nullptr, 0, 20, C},
    {140, "Delay", nullptr, 0, 100, C},
    {141, "Dry/wet mix", nullptr, 0, 100, C},
    {142, "Feedback", nullptr, 0, 10, C},
    {143, "Speed", nullptr, 0, 10, C},
    {144, "Depth", nullptr, 0, 10, C},
    {145, "Stereo width", nullptr, 0, 10, C},
    {146, "Filter coloring", nullptr, 0, 10, C},
    {150, "Bass adjust", nullptr, -16, 16, C},
    {151, "Mid adjust", nullptr, -16, 16, C},
    {152, "Treble adjust", nullptr, -16, 16, C},
    {158, "Blend type", nullptr, 0, 100, C},
    {159, "Trigger delay", nullptr, -20, 20, C},
    {160, "Sensitivity", nullptr, 0, 10, C},
    {161, "Filter coloring", nullptr, -32, 32, C},
    {162, "Reverb amount", "RevrbMix", 0, 100, C},
    {163, "Filter amount", nullptr, -16, 16, C},
    {164, "Filter 2 amount", nullptr, -16, 16, C},
    {165, "Depth 2", nullptr, 0, 10, C},
    {166, "Tremolo depth", "TremDpt", 0, 10, C},
    {167, "Tremolo speed", "TremSpd", 0, 10, C},
    {168, "Threshold 1", nullptr, 0, 10, C},
    {169, "Threshold 2", nullptr, 0, 10, C},
    {170, "Threshold 3", nullptr, 0, 10, C},
    {171, "Threshold 4", nullptr, 0, 10, C},
    {172, "Custom gate frequency", nullptr, 10, 22000, C},
    {173, "Stress, Type A", nullptr, 0, 10, C},
    {174, "Stress, Type B", nullptr, 0, 10, C},
    {178, "Overtones", nullptr, 0, 10, C},
    {179, "Pedal control", nullptr, 0, 10, C},
    {180, "Type A", "Type A", 0, 1, W},
    {181, "Type B", "Type B", 0, 1, W},
    {182, "Type C", "Type C", 0, 1, W},
    {183, "Type D", "Type D", 0, 1, W},
    {184, "Phase", nullptr, 0, 10, C},
    {186, "Amount", nullptr, 0, 10, C},
    {187, "Speed up", nullptr, 0, 10, C},
    {188, "Speed down", nullptr, 0, 10, C},
    {189, "Delay", nullptr, 0, 10, C},
    {190, "Delay", nullptr, 1, 1000, C},
    {191, "Direct tap", nullptr, 0, 10, C},
    {192, "Tap 1", nullptr, 0, 10, C},
    {193, "Tap 2", nullptr, 0, 10, C},
    {194, "Tap 3", nullptr, 0, 10, C},
    {195, "Tap 4", nullptr, 0, 10, C},
    {196, "Mono / stereo", nullptr, 0, 1, W},
    {197, "Tap tempo", nullptr, 0, 1, W},
    {198, "Type E", "Type E", 0, 1, W},
    {199, "Presence", "Presence", 0, 10, C},
    {200, "Normalize input", nullptr, 0, 1, W},
    {201, "Normalize input", nullptr, 0, 1, W},
    {202, "Input level", nullptr, -32, 32, C},
    {203, "Dry/wet mix (No 2)", nullptr, 0, 100, C},
    {205, "Noise Control", nullptr, 0, 10, C},
    {206, "Attack", nullptr, 1, 100, C},
    {207, "Release", nullptr, 1, 1000, C},
    {208, "Saturation", nullptr, 0, 10, C},
    {229, "Output level 2", nullptr, -32, 32, C},
    {230, "Pan chain A", nullptr, 0, 100, C},
    {231, "Pan chain B", nullptr, 0, 100, C},
    {232, "Delay 2", nullptr, 0, 100, C},
    {233, "Feedback", nullptr, -1, 1, C},
    {234, "Distpedal Gain", "Ped Gain", 0, 10, C},
    {235, "Distpedal Gain2", "Ped Gai2", 0, 10, C},
    {236, "Distpedal Output volume", "Ped Out", -32, 32, C},
    {237, "Distpedal Bass", "Ped Bass", 0, 10, C},
    {238, "Distpedal Mid", "Ped Mid", 0, 10, C},
    {239, "Distpedal Treble", "Ped Treb", 0, 10, C},
    {240, "Distpedal Tone", "Ped Tone", 0, 10, C},
    {241, "Distpedal Mix", "Ped Mix", 0, 100, C},
    {242, "Wow-Wah Amount/Position", "Wah Pos", 0, 10, C},
    {243, "Wow-Wah Mix", "Wah Mix", 0, 100, C},
    {244, "Amp Bass (tone control)", "AmpBass", 0, 10, C},
    {245, "Amp Mid (tone control)", "AmpMid", 0, 10, C},
    {246, "Amp Treble (tone control)", "AmpTreb", 0, 10, C},
    {247, "Amp Presence", "AmpPres", 0, 10, C},
    {248, "Poweramp Output level", "Amp Out", -32, 32, C},
    {249, "Preamp Output level", "Pre Out", -32, 32, C},
    {250, "Power amp drive 2", "Drive 2", 0, 10, C},
    {261, "Amp Resonance", "AmpRes", 0, 10, C},
    {262, "Attack speed (ms)", "Attack", 1, 500, C},
};

// What the bands have in common for one of their six parameters; the id and the ordinal in the
// name come from the band.
struct EqRole {
    const char* text;
    float fMin, fMax;
    ParameterKind kind;
};
// The order is tied to the columns of kEqIds: swapping two entries here alone would give ids the
// wrong name and range. Column 4 is the enable switch, so id 61 is a 0 to 1 switch for the first
// band.
constexpr EqRole kEqRoles[6] = {
    {"Frequency", 10, 22000, C},          {"Db", -24, 24, C},
    {"Q-value, sharpness", 0, 10, C},     {"Type", 0, 10, S},
    {"Enable or disable filter", 0, 1, W}, {"Second order filter", 0, 1, W},
};
// Stock ids of each band, in the order of kEqRoles.
constexpr int kEqIds[KORTUS_EQ_BANDS][6] = {
    {11, 12, 13, 14, 61, 73},  {15, 16, 17, 18, 62, 74},  {64, 65, 66, 67, 63, 75},
    {77, 78, 79, 80, 76, 81},  {83, 84, 85, 86, 82, 87},  {89, 90, 91, 92, 88, 93},
    {95, 96, 97, 98, 94, 99},  {101, 102, 103, 104, 100, 105},
};
constexpr const char* kOrdinals[KORTUS_EQ_BANDS] = {"1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th"};

// Moving or inserting an id shifts the host index of those after it, and automation saved by a
// host would then drive other parameters. Here id 234 has index 0, id 0 has index 8 and id 250 has
// index 32. A list shorter than the array size still compiles, with the rest filled by zeros,
// which would repeat id 0. Each id listed has a short name in kNamedRows.
constexpr int kAutomatableOrder[KORTUS_AUTOMATABLE_PARAMETERS] = {
    234, 235, 236, 237, 238, 239, 240, 241, 0, 106, 107, 108, 244, 245, 246, 247, 4,
    23,  28,  166, 167, 180, 181, 182, 183, 198, 162, 24,  242, 243, 248, 249, 250,
};

constexpr std::size_t kNamedCount = sizeof kNamedRows / sizeof kNamedRows[0];
// 109 + 8 * 6 = 157. A row added or removed without changing the constant stops the build, so the
// copy loops below fill the array exactly.
static_assert(kNamedCount + KORTUS_EQ_BANDS * 6 == KORTUS_NAMED_STOCK_PARAMETERS);

// The generated rows point into eqNames, so the two live together. A copy of this struct would
// still point at the names of the original, which is why it is handed out by reference.
struct AllRows {
    std::array<KortusStockParameterRow, KORTUS_NAMED_STOCK_PARAMETERS> rows;
    char eqNames[KORTUS_EQ_BANDS * 6][40];
};

const AllRows& buildAllRows()
{
    static AllRows all;
    // Threads that arrive during the first build wait in call_once, so none sees a half-filled
    // array.
    static std::once_flag built;
    std::call_once(built, [] {
        std::size_t next = 0;
        for (const KortusStockParameterRow& row : kNamedRows)
            all.rows[next++] = row;
        for (int band = 0; band < KORTUS_EQ_BANDS; ++band)
            for (int role = 0; role < 6; ++role) {
                // Each band takes six consecutive slots. Band 1, role 0 gives slot 6 with the text
                // "Frequency (2nd)", and its row, with id 15, lands at 109 + 6 = 115. The longest
                // text, "Enable or disable filter (1st)", needs 31 bytes with its terminator, so
                // it fits in 40.
                char* name = all.eqNames[band * 6 + role];
                std::snprintf(name, sizeof all.eqNames[0], "%s (%s)", kEqRoles[role].text, kOrdinals[band]);
                all.rows[next++] = {kEqIds[band][role], name, nullptr, kEqRoles[role].fMin, kEqRoles[role].fMax,
                                    kEqRoles[role].kind};
            }
    });
    return all;
}

} // namespace

// The count is 157, not the 512 possible ids: find a row by its iStockParameterIndex, not by using
// the id as a position.
const KortusStockParameterRow* kortusStockParameterRows(std::size_t& count)
{
    count = KORTUS_NAMED_STOCK_PARAMETERS;
    return buildAllRows().rows.data();
}

const int* kortusAutomatableOrder(std::size_t& count)
{
    count = KORTUS_AUTOMATABLE_PARAMETERS;
    return kAutomatableOrder;
}
