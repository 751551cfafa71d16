// The product's stock parameter rows: names, ranges and kinds by stock id, and the host order of the
// automatable ones. Read-only constants; the engine's stock table is filled from them at construction.
#pragma once

#include <cstddef>

enum ParameterKind : int {
    PARAMETER_KIND_STEPPED = 1,
    PARAMETER_KIND_CONTINUOUS = 2,
    PARAMETER_KIND_SWITCH = 4,
};

struct KortusStockParameterRow {
    int iStockParameterIndex;
    const char* name;
    const char* shortName; // null: none
    float fMin;
    float fMax;
    ParameterKind kind;
};

constexpr int KORTUS_STOCK_PARAMETERS = 512;
constexpr int KORTUS_NAMED_STOCK_PARAMETERS = 157;
constexpr int KORTUS_AUTOMATABLE_PARAMETERS = 33;
constexpr int KORTUS_EQ_BANDS = 8;

// The 109 named ids outside the equaliser bands, then the 48 equaliser entries (names built once).
const KortusStockParameterRow* kortusStockParameterRows(std::size_t& count);
// Stock ids in host order: the position of an id is its host parameter index.
const int* kortusAutomatableOrder(std::size_t& count);
