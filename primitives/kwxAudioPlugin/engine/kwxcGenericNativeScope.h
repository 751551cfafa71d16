// Scope names of the engine's traced methods, "kwxcGenericNative<float, 0>::method" in the float engine.
// Used by the engine's sources only; never on the real-time path.
#pragma once

#include "kwxLog/kwxLog.h"

#include <string>

template <typename T, int N>
inline std::string kwxcEngineScopeName(const char* method)
{
    return std::string(N == 1 ? "kwxcGenericNative<double, 1>::" : "kwxcGenericNative<float, 0>::") + method;
}

#define KWX_ENGINE_SCOPE(method)                                                                             \
    const std::string kwxEngineScopeNameHere = kwxcEngineScopeName<T, N>(method);                            \
    KWX_TRACE_SCOPE(kwxEngineScopeNameHere.c_str())
