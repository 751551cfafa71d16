// The stock parameter rows: every id named once, the free ids, the equaliser names and the host order.
#include "KortusStockParameters.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

const KortusStockParameterRow* rowOf(int id)
{
    std::size_t count = 0;
    const KortusStockParameterRow* rows = kortusStockParameterRows(count);
    for (std::size_t i = 0; i < count; ++i)
        if (rows[i].iStockParameterIndex == id)
            return &rows[i];
    return nullptr;
}

TEST(StockParameterRows, EveryIdIsNamedOnceAndTheFreeIdsStayFree)
{
    std::size_t count = 0;
    const KortusStockParameterRow* rows = kortusStockParameterRows(count);
    ASSERT_EQ(count, 157u);
    std::set<int> ids;
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_TRUE(ids.insert(rows[i].iStockParameterIndex).second) << rows[i].iStockParameterIndex;
        EXPECT_GE(rows[i].iStockParameterIndex, 0);
        EXPECT_LT(rows[i].iStockParameterIndex, KORTUS_STOCK_PARAMETERS);
        EXPECT_LT(rows[i].fMin, rows[i].fMax) << rows[i].iStockParameterIndex;
        if (rows[i].shortName) {
            EXPECT_LE(std::string(rows[i].shortName).size(), 8u);
        }
    }
    const int freeRanges[][2] = {{5, 10},    {25, 27},   {32, 60},   {68, 71},   {109, 109}, {115, 121},
                                 {125, 126}, {129, 139}, {147, 149}, {153, 157}, {175, 177}, {185, 185},
                                 {204, 204}, {209, 228}, {251, 260}, {263, 511}};
    int freeCount = 0;
    for (const auto& range : freeRanges)
        for (int id = range[0]; id <= range[1]; ++id, ++freeCount)
            EXPECT_EQ(ids.count(id), 0u) << id;
    // The table names 157 ids; with the free ranges they cover every id, so no id is used outside the table.
    EXPECT_EQ(count, 157u);
    EXPECT_EQ(freeCount + static_cast<int>(count), KORTUS_STOCK_PARAMETERS);
}

TEST(StockParameterRows, EqualiserBandsAreNamedByRoleAndOrdinal)
{
    struct Row {
        int id;
        const char* name;
        ParameterKind kind;
        float fMin, fMax;
    };
    const Row table[] = {
        {11, "Frequency (1st)", PARAMETER_KIND_CONTINUOUS, 10, 22000},
        {66, "Q-value, sharpness (3rd)", PARAMETER_KIND_CONTINUOUS, 0, 10},
        {80, "Type (4th)", PARAMETER_KIND_STEPPED, 0, 10},
        {100, "Enable or disable filter (8th)", PARAMETER_KIND_SWITCH, 0, 1},
        {105, "Second order filter (8th)", PARAMETER_KIND_SWITCH, 0, 1},
        {90, "Db (6th)", PARAMETER_KIND_CONTINUOUS, -24, 24},
    };
    for (const Row& row : table) {
        const KortusStockParameterRow* found = rowOf(row.id);
        ASSERT_NE(found, nullptr) << row.id;
        EXPECT_STREQ(found->name, row.name);
        EXPECT_EQ(found->shortName, nullptr);
        EXPECT_EQ(found->kind, row.kind);
        EXPECT_EQ(found->fMin, row.fMin);
        EXPECT_EQ(found->fMax, row.fMax);
    }
}

TEST(StockParameterRows, HostOrderNamesThirtyThreeDistinctNamedIds)
{
    std::size_t count = 0;
    const int* order = kortusAutomatableOrder(count);
    ASSERT_EQ(count, 33u);
    std::set<int> seen(order, order + count);
    EXPECT_EQ(seen.size(), 33u);
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_NE(rowOf(order[i]), nullptr) << order[i];
    EXPECT_STREQ(rowOf(order[0])->shortName, "Ped Gain");
    EXPECT_STREQ(rowOf(order[8])->shortName, "Pre Gain");
    EXPECT_STREQ(rowOf(order[32])->name, "Power amp drive 2");
    EXPECT_STREQ(rowOf(order[32])->shortName, "Drive 2");
    // Short names without automation: these are labels only.
    for (int id : {1, 2, 3, 199, 261, 262})
        EXPECT_EQ(seen.count(id), 0u) << id;
}

// A host that keeps parameters by name (a preset, an effect applied to a track) mixes up two with one name: every
// automatable parameter's host name, the short name or else the long one, as the 8 characters a host shows, is
// its own.
TEST(StockParameterRows, EveryHostParameterHasANameOfItsOwn)
{
    std::size_t count = 0;
    const int* order = kortusAutomatableOrder(count);
    std::set<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        const KortusStockParameterRow* row = rowOf(order[i]);
        ASSERT_NE(row, nullptr) << order[i];
        const std::string name = std::string(row->shortName != nullptr ? row->shortName : row->name).substr(0, 8);
        EXPECT_FALSE(name.empty()) << i;
        EXPECT_TRUE(names.insert(name).second) << "host parameter " << i << " repeats the name \"" << name << "\"";
    }
}

} // namespace
