// One entry of an engine's parameter map: which place's stock parameter a MIDI message controls.
// A plain record; the engine keeps the map and reads and writes it under its lock.
#pragma once

#include <cstdint>

struct ParamMapEntry {
    std::int32_t iModuleIndex;         // chain position, -1 for the engine's own parameters
    std::int32_t iStockParameterIndex; // stock id
    std::int32_t iMidiStatus;          // message type (status AND 0xF0), -1 when not mapped
    std::int32_t iMidiData1;           // first data byte the message must carry, -1 for any
};
