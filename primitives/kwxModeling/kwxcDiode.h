// The clipping curve of a diode pair as an 8192-entry table over 0..30 V, rounded at the knee by a moving
// average. The overdrive pedal sets it up under the engine lock and looks it up per sample on the audio thread.
#pragma once

#include "kwxModeling/kwxcAutoLut.h"
#include "kwxModeling/kwxcLutTransferFunction.h"

#include <cstdint>

// The diode's settings (in memory only, never stored): the input up to which the curve is the identity, the k
// of its logarithmic part, and the type that filled it; the reserved words stay 0.
struct DiodeParameters {
    float knee = 0.0f;
    float curvature = 0.0f;
    std::int32_t reserved8 = 0;
    std::int32_t type = 0;
    std::int32_t reserved[16] = {};
};

// The diode types of loadDefaults; the overdrive pedal uses the first two.
enum DiodeType : std::int32_t {
    DIODE_SILICON = 1,
    DIODE_GERMANIUM = 2,
};
constexpr int DIODE_TYPE_COUNT = 11;

template <typename T, int N>
class kwxcDiode : public kwxcLutTransferFunction<T, N> {
public:
    static constexpr int TABLE_SIZE = 8192;
    static constexpr int SMOOTHING_RADIUS = 10; // entries averaged on each side of an entry

    kwxcDiode() = default;
    virtual ~kwxcDiode() = default;
    kwxcDiode(const kwxcDiode&) = delete;
    kwxcDiode& operator=(const kwxcDiode&) = delete;

    // The identity up to the knee, above it knee + ln(1 + k (x - knee)) / k (a hard clip at the knee for k = 0).
    T transfer(T x) override;

    // Fills knee and curvature of types 1 to 11, and the type; another type writes only the type and the
    // reserved word, leaving knee and curvature as the caller left them.
    static void loadDefaults(int type, DiodeParameters* parameters);

    // Sets the curve and rebuilds and smooths the table. The first call allocates; later calls refill the
    // same memory, so a setup may run on the audio thread once the diode has been set up once.
    void setup(const DiodeParameters& parameters);

    // The limited voltage for a voltage v >= 0; beyond the table the last segment is continued.
    T lookup(T v) const { return m_table.lookup(v, 0); }

    const DiodeParameters& parameters() const { return m_parameters; }
    const kwxcAutoLut<TABLE_SIZE, 1, T, N>& table() const { return m_table; }
    T getKnee() const { return m_knee; }
    T getCurvature() const { return m_curvature; }
    T getInverseCurvature() const { return m_inverseCurvature; }
    T getRange() const { return m_range; }

private:
    void refillTable();
    void smoothTable();

    // settings
    DiodeParameters m_parameters;
    // derived values
    kwxcAutoLut<TABLE_SIZE, 1, T, N> m_table;
    T m_curvature = 0;
    T m_inverseCurvature = 1;
    T m_knee = 0;
    T m_range = 1; // upper end of the table's input range
    // workspace: running sums of the raw entries, for the smoothing
    kwxcAlignedBuffer<double> m_prefixSums;
};

extern template class kwxcDiode<float, 0>;
extern template class kwxcDiode<double, 1>;
