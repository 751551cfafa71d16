// A wave table of SIZE entries over one cycle, filled with a scaled and offset sine; LFOs read it with a
// fractional phase. Owned by the delay channel and the chorus: filled in their set-up, read on the audio thread.
#pragma once

template <int SIZE, typename T, int N>
class kwxcZine {
public:
    kwxcZine();
    virtual ~kwxcZine() = default;

    // Entry i = a sin(i step) + b, step being 2 pi / SIZE in single precision.
    virtual void fill(T a, T b);

    T m_afTable[SIZE]; // public: owners read it and may write their own wave shape into it
};
