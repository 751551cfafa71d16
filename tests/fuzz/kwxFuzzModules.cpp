// The catalogue's modules for the module record target and its seed writer: one edition engine of each precision.
#include "kwxFuzzModules.h"

#include "kwxMessage/kwxMessage.h"

#include <wx/defs.h>

namespace {

template <class Engine>
Engine& preparedEngine()
{
    static Engine* pEngine = [] {
        // Nothing may wait for a user: a box that a module or the engine raises is answered at once.
        kwxMessageSetAnswerHook([](long, const char*, const char*) { return wxID_OK; });
        auto* engine = new Engine(nullptr);
        engine->postCtor(-1, -1);
        engine->setExternalSampleRate(kwxFuzzSampleRate);
        engine->setChannels(2);
        engine->prepareProcessing();
        return engine;
    }();
    return *pEngine;
}

} // namespace

KortusNative_nimbse<float, 0>& kwxFuzzFloatEngine()
{
    return preparedEngine<KortusNative_nimbse<float, 0>>();
}

KortusNative_nimbse<double, 1>& kwxFuzzDoubleEngine()
{
    return preparedEngine<KortusNative_nimbse<double, 1>>();
}

int kwxFuzzModuleCount()
{
    return static_cast<int>(kwxFuzzFloatEngine().getModuleCoreList().size());
}

Vo_miscCoreAccess* kwxFuzzCreateModule(int index, bool bDouble)
{
    if (bDouble) {
        auto& engine = kwxFuzzDoubleEngine();
        return engine.getModuleCoreList()[index]->doubleAllocator(&engine);
    }
    auto& engine = kwxFuzzFloatEngine();
    return engine.getModuleCoreList()[index]->floatAllocator(&engine);
}
