/*
 * Checks that the table of mapping rows keeps pointing at the right module while the chain
 * changes, and that MIDI messages reach parameters through it. The chain tests insert modules,
 * overwrite the table with hand-made rows, make one chain edit and compare the whole table, order
 * included. The later tests map parameters through the engine's own calls and send messages,
 * finally from several threads at once. Each test runs on a float and a double engine.
 */
#include "kwxChunkTestEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>

namespace {

using Row = std::tuple<int, int, int, int>;

template <typename E>
class ParameterMap : public ::testing::Test {
protected:
    // Copies the map into tuples in stored order, so a comparison also catches a row that moved
    // within the list.
    std::vector<Row> rows()
    {
        std::vector<Row> out;
        for (const ParamMapEntry& e : engine.m_paramMap)
            out.emplace_back(e.iModuleIndex, e.iStockParameterIndex, e.iMidiStatus, e.iMidiData1);
        return out;
    }
    // Writes the map directly, with no check against the chain. Call it after inserting modules,
    // because an insert appends rows for the ids the module answers.
    void setRows(const std::vector<Row>& rows)
    {
        engine.m_paramMap.clear();
        for (const Row& r : rows)
            engine.m_paramMap.push_back({std::get<0>(r), std::get<1>(r), std::get<2>(r), std::get<3>(r)});
    }

    // Declared before the engine, so it is constructed first and destroyed last.
    kwxDataDirScope m_data;
    E engine;
};

using EngineTypes = ::testing::Types<ChunkEngine<float, 0>, ChunkEngine<double, 1>>;
TYPED_TEST_SUITE(ParameterMap, EngineTypes);

TYPED_TEST(ParameterMap, InsertingAtTheFrontShiftsTheEntries)
{
    this->engine.insertModuleLast(2); // answers nothing
    this->engine.insertModuleLast(2);
    this->setRows({{0, 5, 0xB0, 7}, {1, 9, -1, -1}});
    this->engine.insertModuleBefore(this->engine.m_chain[0], 1); // answers 23
    // Old rows keep their places and only their module index grows by one. The new module's row
    // goes to the end, unmapped (-1, -1), although its module is first.
    EXPECT_EQ(this->rows(), (std::vector<Row>{{1, 5, 0xB0, 7}, {2, 9, -1, -1}, {0, 23, -1, -1}}));
}

TYPED_TEST(ParameterMap, DeletingTheMiddleModuleKeepsTheOthersMappings)
{
    for (int i = 0; i < 3; ++i)
        this->engine.insertModuleLast(2);
    this->setRows({{0, 5, 0xB0, 7}, {1, 6, 0xB0, 8}, {2, 7, 0x90, 60}});
    this->engine.deleteModule(this->engine.m_chain[1]);
    // The deleted module's row goes with it, and module 2 becomes 1 with its note mapping intact.
    EXPECT_EQ(this->rows(), (std::vector<Row>{{0, 5, 0xB0, 7}, {1, 7, 0x90, 60}}));
}

TYPED_TEST(ParameterMap, MovingTheFirstModuleToTheEndRenumbers)
{
    for (int i = 0; i < 3; ++i)
        this->engine.insertModuleLast(2);
    this->setRows({{0, 5, 0xB0, 7}, {1, 6, -1, -1}, {2, 7, -1, -1}});
    EXPECT_TRUE(this->engine.moveModule(0, 2));
    // Indices follow the modules: 0 becomes 2, 1 becomes 0 and 2 becomes 1, while the rows stay in
    // place.
    EXPECT_EQ(this->rows(), (std::vector<Row>{{2, 5, 0xB0, 7}, {0, 6, -1, -1}, {1, 7, -1, -1}}));
}

TYPED_TEST(ParameterMap, MakeMappableUpdatesOrAppends)
{
    this->setRows({{0, 3, -1, -1}, {1, 5, -1, -1}});
    this->engine.makeParameterMappable(this->engine.m_paramMap, this->engine.m_chain, 1, 5, 0xB0, 7);
    EXPECT_EQ(this->rows(), (std::vector<Row>{{0, 3, -1, -1}, {1, 5, 0xB0, 7}}));
    // Parameter 5 already has a row, but for module 1. Module and parameter together form the key,
    // so this appends.
    this->engine.makeParameterMappable(this->engine.m_paramMap, this->engine.m_chain, 2, 5, 0xB0, 7);
    EXPECT_EQ(this->rows().back(), Row(2, 5, 0xB0, 7));
    EXPECT_EQ(this->rows().size(), 3u);
}

TYPED_TEST(ParameterMap, MappedMidiMessagesDriveParametersByKind)
{
    StockParameter* table = this->engine.stockParameters();
    table[0].min = -32.0f;
    table[0].max = 32.0f;
    table[23].kind = KWX_PARAMETER_KIND_STEPPED;
    this->engine.insertModuleLast(0); // answers 0 (continuous) and 4 (switch)
    this->engine.insertModuleLast(1); // answers 23
    this->engine.setParameterMidiMapping(0, 0, 0xB0, 7);
    this->engine.setParameterMidiMapping(0, 4, 0x90, 60);
    this->engine.setParameterMidiMapping(1, 23, 0xB0, 8);
    auto* pA = this->engine.module(0);
    auto* pB = this->engine.module(1);

    // The data byte spans the table's range: 0 gives -32, and 127 gives -32 + 64 = 32.
    this->engine.receiveMidiMessage(0xB9, 7, 0); // channel 10
    EXPECT_EQ(pA->fValue, -32.0f);
    this->engine.receiveMidiMessage(0xB0, 7, 127);
    EXPECT_EQ(pA->fValue, 32.0f);
    this->engine.receiveMidiMessage(0xB0, 6, 0); // another controller
    EXPECT_EQ(pA->fValue, 32.0f);

    this->engine.receiveMidiMessage(0x90, 60, 100);
    EXPECT_TRUE(pA->bValue);
    this->engine.receiveMidiMessage(0x90, 60, 0); // velocity 0 does nothing
    EXPECT_TRUE(pA->bValue);
    // Channel 2 still matches the 0x90 row, and this second note above velocity 0 toggles the
    // switch back off.
    this->engine.receiveMidiMessage(0x91, 60, 100);
    EXPECT_FALSE(pA->bValue);

    // A value that differs from the parameter's state after a write, so an unwanted set would
    // show.
    pB->fValue = 3.0f;
    this->engine.receiveMidiMessage(0xB0, 8, 127); // a stepped parameter is not set
    EXPECT_EQ(pB->fValue, 3.0f);
}

} // namespace

namespace {

// Host automation, MIDI and chunk loads from three threads at once: every step is serialised by the engine
// lock (run again under ThreadSanitizer by the test script, by the name's ending).
TYPED_TEST(ParameterMap, AutomationMidiAndChunkLoadsAtOnceThreads)
{
    this->engine.makeParameterAutomatable(0);
    this->engine.insertModuleLast(0);
    this->engine.insertModuleLast(1);
    this->engine.setParameterMidiMapping(0, 4, 0x90, 60);
    // Taken once both modules are in, so each load rebuilds the same two-module chain.
    const std::vector<unsigned char> chunk = this->engine.chunk();
    std::atomic<bool> bStop{false};
    std::thread host([&] {
        for (int i = 0; !bStop; ++i)
            this->engine.setHostAutomationFloat_0_1_Now(0, static_cast<float>(i % 100) / 100.0f);
    });
    std::thread midi([&] {
        for (int i = 0; !bStop; ++i)
            this->engine.receiveMidiMessage(0x90, 60, 100);
    });
    // No fatal assertion until both threads are joined: they use the test's locals.
    for (int i = 0; i < 200; ++i) {
        EXPECT_TRUE(this->engine.load(chunk));
        EXPECT_EQ(this->engine.chunk().size(), chunk.size());
    }
    // Must precede the joins, since both loops end only on this flag.
    bStop = true;
    host.join();
    midi.join();
    EXPECT_EQ(this->engine.chainNames(), (std::vector<std::string>{"chunk_a", "chunk_b"}));
    EXPECT_EQ(this->engine.getSkipCounter(), 0);
}

} // namespace
