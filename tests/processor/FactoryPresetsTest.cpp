/*
 * Checks the processor's factory preset list against a hand-kept table: the count, the menu order
 * and every stored field, all compared exactly. It then checks that no preset's cables touch the
 * cabinet node or close a loop. cablesOf turns a preset's routing matrix into a set of (source,
 * destination) node pairs, so both tests can compare and search cables as plain sets.
 */
#include <gtest/gtest.h>

#include "VoltbloomAudioProcessor.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace
{
    using Cells = std::set<std::pair<int, int>>;

    // One row per factory preset, in menu order. cables holds (source, destination) node pairs as
    // cablesOf produces them, so an empty set means no routing cell is switched on.
    struct Expected
    {
        const char* name;
        float knobs[6]; // preamp, bass, middle, treble, presence, master
        float bias;
        int variac, inputDest;
        bool plexi, beef, tight;
        int boost;
        Cells cables;
    };

    // Floats are compared with EXPECT_EQ, so each literal here must equal the preset's stored
    // value exactly; changing a preset value means changing its row the same way.
    const std::vector<Expected> menu {
        { "Factory Init",   { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f },       50.0f,  4, 0, false, false, false, 0, {} },
        { "Crunch Classic", { 0.6f, 0.4f, 0.7f, 0.6f, 0.5f, 0.4f },       50.0f,  4, 0, false, false, false, 0, {} },
        { "High Gain Lead", { 0.85f, 0.45f, 0.55f, 0.65f, 0.7f, 0.35f },  55.0f,  4, 0, false, false, false, 0, {} },
        { "Brown Sound",    { 0.75f, 0.5f, 0.35f, 0.7f, 0.6f, 0.6f },     45.0f,  2, 0, false, false, false, 0, {} },
        { "Angry",          { 0.55f, 0.5f, 0.6f, 0.55f, 0.5f, 0.4f },     50.0f,  4, 0, false, false, false, 0, { { 9, 5 } } },
        { "Node Chaos",     { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.35f },      50.0f,  4, 0, false, false, false, 0, { { 2, 5 }, { 4, 7 } } },
        { "Plexi-Like",     { 0.0f, 0.22f, 1.0f, 1.0f, 1.0f, 0.945f },    100.0f, 4, 2, true,  false, true,  0, { { 9, 1 } } },
        { "Insane",         { 1.0f, 0.08f, 1.0f, 1.0f, 1.0f, 0.78f },     100.0f, 2, 0, false, false, true,  2, { { 6, 5 }, { 9, 2 } } },
        { "Lead Feedback",  { 0.855f, 0.45f, 1.0f, 1.0f, 1.0f, 0.355f },  100.0f, 4, 0, false, false, true,  1, { { 6, 9 } } },
        { "Sludge Vacuum",  { 0.69f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f },      100.0f, 3, 0, false, true,  false, 1, { { 2, 7 } } },
        { "Spitty",         { 0.555f, 0.5f, 0.6f, 0.55f, 0.5f, 0.4f },    50.0f,  4, 1, false, false, false, 0, { { 8, 3 }, { 9, 5 } } },
    };

    // Scans the whole numNodes by numNodes routing matrix and collects every switched-on cell.
    // Because the result is an ordered set, two equal cablings compare equal whatever order their
    // cells were set in.
    Cells cablesOf (const VoltbloomAudioProcessor::Preset& preset)
    {
        Cells cells;
        for (int s = 0; s < VoltbloomAudioProcessor::numNodes; ++s)
            for (int d = 0; d < VoltbloomAudioProcessor::numNodes; ++d)
                if (preset.routing[(size_t) s][(size_t) d])
                    cells.insert ({ s, d });
        return cells;
    }

    /** Whether the cables alone (the chain's own order aside) close a loop. */
    bool cablesFormLoop (const Cells& cells)
    {
        // Repeatedly drop nodes with no outgoing cable to a remaining node; what is left is a loop.
        std::set<int> remaining;
        // Each cable puts both of its endpoints into the candidate set, e.g. {2,5},{5,7} gives
        // {2,5,7}.
        for (const auto& [s, d] : cells)
            remaining.insert ({ s, d });

        // Repeats full passes until one removes nothing. Tracing {2,5},{5,7}: the first pass drops
        // 7, the second drops 5 and the third drops 2, leaving nothing, so there is no loop. With
        // {3,3}, node 3 always leads to itself and is never dropped.
        for (bool changed = true; changed;)
        {
            changed = false;
            for (auto it = remaining.begin(); it != remaining.end();)
            {
                const auto node = *it;
                // A node stays only if some cable starts at it and ends at a node still remaining.
                // Erasing during the scan lets later nodes in the same pass see the smaller set,
                // which only speeds up reaching the fixed point.
                const auto leadsOn = std::any_of (cells.begin(), cells.end(), [&] (const auto& cell) {
                    return cell.first == node && remaining.count (cell.second) > 0;
                });
                if (leadsOn)
                {
                    ++it;
                    continue;
                }
                it = remaining.erase (it);
                changed = true;
            }
        }
        return ! remaining.empty();
    }
}

TEST (FactoryPresets, ElevenRecordsInMenuOrderWithTheirValues)
{
    VoltbloomAudioProcessor processor;
    const auto& presets = processor.factoryPresets;
    // ASSERT rather than EXPECT, so the indexed loop below never reads past the end of either
    // list.
    ASSERT_EQ (presets.size(), menu.size());

    for (size_t i = 0; i < menu.size(); ++i)
    {
        const auto& p = presets[i];
        const auto& e = menu[i];
        // Tags every failure in this iteration with the preset's name.
        SCOPED_TRACE (e.name);

        EXPECT_EQ (p.name, e.name);
        const float knobs[] { p.preampGain, p.bass, p.middle, p.treble, p.presence, p.masterVolume };
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ (knobs[k], e.knobs[k]) << "knob " << k;
        EXPECT_EQ (p.biasAdjust, e.bias);
        EXPECT_EQ (p.variacIndex, e.variac);
        EXPECT_EQ (p.inputDest, e.inputDest);
        EXPECT_EQ (p.modPlexiMid, e.plexi);
        EXPECT_EQ (p.modBeef, e.beef);
        EXPECT_EQ (p.modTightBass, e.tight);
        EXPECT_EQ (p.modGainBoost, e.boost);
        // No factory preset turns on input warmth, so the table has no column for it.
        EXPECT_EQ (p.modInputWarmth, 0);
        EXPECT_EQ (cablesOf (p), e.cables);
        EXPECT_FALSE (p.expandCircuitPanel);
        EXPECT_FALSE (p.expandPatchbayPanel);
    }
}

TEST (FactoryPresets, NoPresetPatchesTheCabinetOrClosesALoop)
{
    // The loop finder is first checked on known inputs: a two-node cycle and a self-patch must
    // count as loops, and an open chain must not.
    EXPECT_TRUE (cablesFormLoop ({ { 2, 5 }, { 5, 2 } })); // the check itself sees a loop
    EXPECT_TRUE (cablesFormLoop ({ { 3, 3 } }));
    EXPECT_FALSE (cablesFormLoop ({ { 2, 5 }, { 5, 7 } }));

    VoltbloomAudioProcessor processor;
    for (const auto& preset : processor.factoryPresets)
    {
        const auto cells = cablesOf (preset);
        EXPECT_FALSE (cablesFormLoop (cells)) << preset.name;
        for (const auto& [source, destination] : cells)
        {
            EXPECT_NE (source, VoltbloomAudioProcessor::cabinetNode) << preset.name;
            EXPECT_NE (destination, VoltbloomAudioProcessor::cabinetNode) << preset.name;
        }
        // No factory preset uses an input destination index above 2.
        EXPECT_LE (preset.inputDest, 2) << preset.name;
    }
}
