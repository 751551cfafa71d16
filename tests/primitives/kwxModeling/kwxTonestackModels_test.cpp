// The tonestack model list: 22 rows with unique ids, no model 21, the editor's order and names.
#include "kwxModeling/kwxTonestackModels.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// Pins the model table row by row, since a row's position differs from its id: id 9 sits in row 0
// and id 0 in row 1. The count is asserted first because the loop then reads 22 rows, and the id
// lookup must be the inverse of the table.
TEST(TonestackModels, ListOrderAndNames)
{
    ASSERT_EQ(getTonestackModelCount(), 22);
    const int expectedIds[22] = {9, 0, 1, 7, 8, 5, 6, 4, 2, 3, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22};
    std::set<int> ids;
    for (int row = 0; row < 22; ++row) {
        EXPECT_EQ(tonestackModels[row].id, expectedIds[row]) << "row " << row;
        EXPECT_EQ(findTonestackModelRow(expectedIds[row]), row);
        ids.insert(tonestackModels[row].id);
    }
    EXPECT_EQ(ids.size(), 22u);
    EXPECT_EQ(std::string(tonestackModels[0].name), "No tonestack");
    EXPECT_EQ(std::string(tonestackModels[5].name), "Flathill \"Orange\"");
    EXPECT_EQ(std::string(tonestackModels[7].name), "BluesMaker '62");
    EXPECT_EQ(std::string(tonestackModels[21].name), "Tolvek Varnok (Clean)");
}

TEST(TonestackModels, UnknownIdsHaveNoRow)
{
    // The gap in the ids, the first value past the highest, and two far outside.
    for (int id : {21, 23, -1, 1000}) {
        EXPECT_EQ(findTonestackModelRow(id), -1) << id;
        EXPECT_FALSE(isTonestackModel(id)) << id;
    }
}
