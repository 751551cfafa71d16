// The plate-current law of a triode or pentode and the operating point of the table being built.
// Owned by the tube stage; its design calls it on the set-up thread, never the per-sample code.
#pragma once

#include "kwxcTubeParameters.h"

// Marker values of the plate current: not computed, and not defined for the configuration.
constexpr double TUBE_PLATE_CURRENT_NOT_COMPUTED = 1000.0;
constexpr double TUBE_PLATE_CURRENT_UNDEFINED = 1001.0;

// 1 / (1/a + 1/b) for two positive resistances, else 1.
float parallelResistance(float a, float b);

template <class T, int N>
class kwxcTubePlateModel {
public:
    // Takes the model constants and circuit values from a record whose floats have been sanitised.
    void setConstants(const TubeParameters& clean, bool isTriode);
    void setCurrentTable(int table) { m_iCurrentTable = table; }

    // Plate current in amperes at grid voltage x and the current plate voltage; never below -10 A for
    // a triode and 0 A for a pentode.
    T transfer(T gridVolts) const;
    // Supply, clip level and quiescent current of the current table.
    void computeQuiescentCurrent();
    // Plate voltage of the configuration at the supply and current just computed.
    void computePlateVoltage();
    // Miller corner in Hz of the grid resistor against Cgk + Cgp (gain + 1).
    T getMillerCorner(T stageGain) const;
    // Largest adjacent difference of a table (at least -1), per input unit.
    static T getMaxSlope(const T* table, int size, T entriesPerUnit);

    bool isTriode() const { return m_bIsTriode; }
    int getCurrentTable() const { return m_iCurrentTable; }
    T getSupplyVoltage() const { return m_fSupplyVoltage; }
    T getClipLevel() const { return m_fClipLevel; }
    T getPlateCurrent() const { return m_fPlateCurrent; }
    void setPlateCurrent(T current) { m_fPlateCurrent = current; }
    T getPlateVoltage() const { return m_fPlateVoltage; }
    // For probing the law at a chosen plate voltage (analysis pages, tests).
    void setPlateVoltage(T volts) { m_fPlateVoltage = volts; }

private:
    T triodeCurrent(T gridVolts) const;
    T pentodeCurrent(T gridVolts) const;

    // settings: constants and circuit values of the record, sanitised
    double m_dMu = 0, m_dEx = 0, m_dKg1 = 0, m_dKp = 0, m_dKvb = 0;
    T m_fSupplyVolts = 0;
    T m_fSagSupplyRatio = 0;
    int m_iConfiguration = 0;
    bool m_bForceBias = false;
    T m_fClipLimit = 0;
    T m_fCathodeResistorKOhm = 0;
    T m_fPlateLoadKOhm = 0;
    T m_fPlateResistanceKOhm = 0;
    T m_fGridResistorKOhm = 0;
    T m_fGridCathodeCapacitanceF = 0;
    T m_fGridPlateCapacitanceF = 0;
    bool m_bIsTriode = true;
    // operating point of the table being built
    int m_iCurrentTable = 0;
    T m_fSupplyVoltage = 0; // volts
    T m_fClipLevel = 0;     // volts (triode) or amperes (pentode)
    T m_fPlateCurrent = T(TUBE_PLATE_CURRENT_NOT_COMPUTED);
    T m_fPlateVoltage = 0;  // volts, at which transfer evaluates the law
};
