// One entry of an engine's 512-entry stock parameter table: names, range, kind, host index and cached value.
// A plain record; the engine fills the table at construction and reads and writes it under its lock.
#pragma once

#include <cstdint>

constexpr int KWX_STOCK_PARAMETERS = 512;
constexpr float STOCK_PARAMETER_UNSET = -2000000.0f;

struct StockParameter {
    const char* name;           // long name; null when no parameter has this id (not owned)
    const char* shortName;      // at most 8 characters; null when none (not owned)
    float min;
    float max;
    std::int32_t kind;          // 1 stepped (int), 2 continuous (float), 4 switch (bool)
    std::int32_t automationIndex; // host parameter index, -1 when not automatable
    float value;                // host-automation cache, STOCK_PARAMETER_UNSET before the first write
};

enum : std::int32_t {
    KWX_PARAMETER_KIND_STEPPED = 1,
    KWX_PARAMETER_KIND_CONTINUOUS = 2,
    KWX_PARAMETER_KIND_SWITCH = 4,
};

// The two stock parameters that the engine answers itself.
constexpr int KWX_STOCK_PARAMETER_OUTPUT_LEVEL = 28;
constexpr int KWX_STOCK_PARAMETER_INPUT_LEVEL = 202;
