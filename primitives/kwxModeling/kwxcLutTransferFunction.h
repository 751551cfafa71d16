// A static curve with one operation, transfer(x), that a lookup table samples once instead of per sample.
// Curve objects (tube stage, transformer core, clippers) derive from it; kwxcAutoLut calls it while building.
#pragma once

template <class T, int N>
class kwxcLutTransferFunction {
public:
    virtual T transfer(T x) = 0;

protected:
    // Each curve class has its own virtual destructor; the base is never deleted through.
    ~kwxcLutTransferFunction() = default;
};
