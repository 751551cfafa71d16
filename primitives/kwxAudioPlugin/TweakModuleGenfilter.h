// The filter editor a module binds to one of its filters (attachFilterEditor): the record and its live sections.
// Stand-in until the filter editor dialog exists, which keeps set(); GUI thread.
#pragma once

struct GenfilterParameters;
template <class T, int N> class kwxcGenfilter;

class TweakModuleGenfilter {
public:
    virtual ~TweakModuleGenfilter() = default;

    // Binds the editor's controls to the record and to iCount consecutive sections; iOptions disables controls
    // (0x1..0x10) or marks them as driven from the panel (0x10000..0x100000).
    virtual void set(GenfilterParameters* pRecord, kwxcGenfilter<float, 0>* pSections, int iCount, int iOptions);
    virtual void set(GenfilterParameters* pRecord, kwxcGenfilter<double, 1>* pSections, int iCount, int iOptions);
};
