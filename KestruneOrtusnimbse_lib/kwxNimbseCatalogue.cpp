/*
 * Passes the caller's vector through sixteen module registrations in turn and keeps no state of
 * its own. Call order is the contract: moving or inserting a call shifts the index of later
 * modules. With an empty vector and one entry per call, fx_gr8 takes 0, reverb_2 takes 1 and
 * utl_levels takes 15.
 */
#include "kwxNimbseCatalogue.h"

#include "amp_tolvekEmberlin.h"
#include "amp_tolvekVarnok.h"
#include "convolver.h"
#include "chorus.h"
#include "compressor_simple.h"
#include "delay.h"
#include "fx_03.h"
#include "fx_gr8.h"
#include "ped_screamer.h"
#include "power_01.h"
#include "power_tolvekEmberlin.h"
#include "reverb_2.h"
#include "pre_tolvekEmberlin.h"
#include "utl_levels.h"
#include "utl_tuner.h"
#include "wah.h"

void kwxLoadNimbseCatalogue(std::vector<MODULE_CORE_INFO*>& cores)
{
    // The position of a registration is the module's catalogue index.
    fx_gr8_register(cores);
    reverb_2_register(cores);
    amp_tolvekEmberlin_register(cores);
    amp_tolvekVarnok_register(cores);
    pre_tolvekEmberlin_register(cores);
    power_tolvekEmberlin_register(cores);
    power_01_register(cores);
    convolver_register(cores);
    ped_screamer_register(cores);
    compressor_simple_register(cores);
    chorus_register(cores);
    wah_register(cores);
    fx_03_register(cores);
    delay2_register(cores);
    utl_tuner_register(cores);
    utl_levels_register(cores);
}
