// How an Emberlin chain runs its tube stages: the amplifier oversamples them inside each stage, the preamp and
// power-amp modules run them at the base rate. Chosen at compile time by the chain sections; audio thread.
#pragma once

// How a chain runs its tube stages: twice the rate inside the stage, or at the base rate.
struct EmberlinOversampledStage {
    template <class Tube, class X>
    static X run(Tube& tube, X x, X weight, int c)
    {
        return tube.processSampleOversampled(x, weight, c);
    }
};
struct EmberlinBaseRateStage {
    template <class Tube, class X>
    static X run(Tube& tube, X x, X weight, int c)
    {
        return tube.processSample(x, weight, c);
    }
};
