/*
 * Drives the processor through ProcessorFixture to check how the routing matrix mixes cables into
 * the output. Each test processes a block with no cables to take the taps and output, then the
 * same input with cables, and builds its expectation from the first: each cable adds 1.5 times its
 * source tap, through tanh when its destination is flagged as feedback. Cables from node 10 are
 * added at 2.25 after the output trim, and a pass holding cables soft-limits its sum. Also
 * covered: cycle detection, blocks longer than the taps, and the routing hash. Each test gets a
 * fresh fixture with autogain off.
 */
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace
{
    constexpr int inputNormal = 0;
    constexpr int inputNode10 = 10; // the input skips the chain and becomes the amplifier output

    // A cable from one node's tap into another node, both indices in 0 to numNodes - 1; the 121
    // cells the hash test fills give eleven nodes.
    struct Cable
    {
        int source, destination;
    };

    // The reference limit: magnitudes up to 1.5 pass unchanged and only larger ones go through
    // tanh, so the curve jumps at the threshold, for example 1.6 becomes about 0.9217.
    float softLimit (float x) { return std::abs (x) > 1.5f ? std::tanh (x) : x; }

    // Three cycles over 512 samples by default, so a 512-sample block holds whole periods.
    float sine (int i, float amplitude, float cycles = 3.0f)
    {
        return amplitude * std::sin (juce::MathConstants<float>::twoPi * cycles * (float) i / 512.0f);
    }

    /** Channels 0 and 1 of the main output and of taps 0 to 9 after one block. */
    struct BlockResult
    {
        // Both channels of the main output after processing.
        std::array<std::vector<float>, 2> output;
        // Both channels of node buffers 0 to 9; node 10, the cabinet node, is not kept.
        std::array<std::array<std::vector<float>, 2>, 10> taps;
    };

    // Processes one block and copies the output and the first ten node buffers, so that a later
    // block cannot overwrite the values an expectation is built from.
    BlockResult runBlock (ProcessorFixture& fx, const std::function<float (int)>& input, int numSamples = 512)
    {
        auto buffer = fx.makeInput (numSamples, input);
        fx.process (buffer);

        BlockResult result;
        for (int ch = 0; ch < 2; ++ch)
        {
            result.output[(size_t) ch].assign (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + numSamples);
            for (int node = 0; node < 10; ++node)
            {
                // Read straight from the processor after process(), so each tap holds what that
                // node produced in this block.
                const auto* tap = fx.processor.nodeBuffers[(size_t) node].getReadPointer (ch);
                result.taps[(size_t) node][(size_t) ch].assign (tap, tap + numSamples);
            }
        }
        return result;
    }

    class RoutingTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Autogain would rescale the mix; these tests look at the mix alone.
            fx.setParameter ("autogain", 0.0f);
        }

        // Only enables cables and never clears any, so a test that needs an empty matrix clears it
        // first.
        void plug (std::initializer_list<Cable> cables)
        {
            for (auto c : cables)
                fx.setCable (c.source, c.destination, true);
        }

        ProcessorFixture fx;
    };
}

//==============================================================================
TEST_F (RoutingTest, WithoutCablesBothPassesLeaveTheBlockUntouched)
{
    // Even with 1.6, -2.0 and 3.0 in the block, both channels come out equal to the input, since
    // no pass has a cable to switch the limit on.
    fx.setParameter ("input_dest", (float) inputNode10);
    const std::vector<float> input { 1.6f, -2.0f, 3.0f, 0.25f, 1.5f };

    auto buffer = fx.makeInput ((int) input.size(), [&] (int i) { return input[(size_t) i]; });
    fx.process (buffer);

    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < input.size(); ++i)
            EXPECT_EQ (buffer.getSample (ch, (int) i), input[i]) << "channel " << ch << " sample " << i;
}

TEST_F (RoutingTest, SoftLimitReplacesOnlyMagnitudesAboveOneAndAHalf)
{
    // With the input at node 10 every tap before it is silent: the cable adds nothing, but arms the limit.
    fx.setParameter ("input_dest", (float) inputNode10);
    // The cable's source tap is silent with the input at node 10, so it adds nothing to the mix
    // and only makes the first pass limit.
    plug ({ { 0, 1 } });

    struct Case { float in, expected; };
    const std::vector<Case> cases {
        { 1.5f, 1.5f },
        { -1.5f, -1.5f },
        { 1.6f, std::tanh (1.6f) },
        { -2.0f, std::tanh (-2.0f) },
        { 0.3f, 0.3f },
        { 40.0f, std::tanh (40.0f) },
    };

    auto buffer = fx.makeInput ((int) cases.size(), [&] (int i) { return cases[(size_t) i].in; });
    fx.process (buffer);

    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < cases.size(); ++i)
            EXPECT_FLOAT_EQ (buffer.getSample (ch, (int) i), cases[i].expected) << "input " << cases[i].in;

    // Pins the curve in absolute numbers as well: tanh(1.6) is about 0.9217 and tanh(-2.0) about
    // -0.9640.
    EXPECT_NEAR (buffer.getSample (0, 2), 0.9217f, 1.0e-4f);
    EXPECT_NEAR (buffer.getSample (0, 3), -0.9640f, 1.0e-4f);
}

TEST_F (RoutingTest, APassWithoutCablesOfItsOwnDoesNotLimit)
{
    // The input skips the chain, so the first pass sees it as is and the trim moves it across 1.5.
    fx.setParameter ("input_dest", (float) inputNode10);

    struct Case { const char* name; Cable cable; float trimDb; float in; };
    // First case: 1.2 stays under 1.5 in the first pass, then +6 dB makes it about 2.394, left
    // unlimited because the second pass has no cable. Second case: 1.6 is not limited in the first
    // pass, -6 dB makes it about 0.802, and the cabinet cable gives 0.802 x 3.25, about 2.606,
    // limited to about 0.989.
    const std::vector<Case> cases {
        { "first-pass cable, output pushed above 1.5 by the trim", { 0, 1 }, 6.0f, 1.2f },
        { "cabinet cable, input above 1.5 before the trim", { 10, 3 }, -6.0f, 1.6f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Cleared between cases, so the first case's cable does not stay plugged during the
        // second.
        fx.processor.clearRoutingMatrix();
        fx.setCable (c.cable.source, c.cable.destination, true);
        fx.setParameter ("output_trim", c.trimDb);
        // Built from the value the parameter took rather than from c.trimDb, so any snapping of
        // the trim is in the expectation too.
        const auto trimmed = c.in * juce::Decibels::decibelsToGain (fx.rawValue ("output_trim"));
        // Only the cabinet cable is mixed in the second pass, so only that case is limited after
        // the trim.
        const auto expected = c.cable.source == 10 ? softLimit (trimmed + 2.25f * trimmed) : trimmed;

        auto buffer = fx.makeInput (4, [&] (int) { return c.in; });
        fx.process (buffer);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 4; ++i)
                EXPECT_FLOAT_EQ (buffer.getSample (ch, i), expected);
    }
}

//==============================================================================
namespace
{
    // One cable set, whether it forms a cycle, and which destination nodes the processor should
    // flag as feedback.
    struct CycleCase
    {
        const char* name;
        std::vector<Cable> cables;
        bool hasFeedback;
        std::vector<int> feedbackDestinations;
    };

    // In these rows only cables with a source at or past their destination get a flagged
    // destination, and only while some cycle exists: 7->2 alone flags nothing, but with the 2<->5
    // loop present 9->3 flags 3.
    const std::vector<CycleCase> cycleCases {
        { "single cable 9->5", { { 9, 5 } }, false, {} },
        { "backward cable 7->2 without a loop", { { 7, 2 } }, false, {} },
        { "chain 1->4->7 without a loop", { { 1, 4 }, { 4, 7 } }, false, {} },
        { "cable 3->10 into the cabinet node", { { 3, 10 } }, false, {} },
        { "self-loop 4->4", { { 4, 4 } }, true, { 4 } },
        { "loop 2<->5", { { 2, 5 }, { 5, 2 } }, true, { 2 } },
        { "loop 2<->5 plus 9->3 outside it", { { 2, 5 }, { 5, 2 }, { 9, 3 } }, true, { 2, 3 } },
        { "loop 1->6->8->1", { { 1, 6 }, { 6, 8 }, { 8, 1 } }, true, { 1 } },
    };
}

TEST_F (RoutingTest, CyclesSetFeedbackFlagsAndShapeBackwardCables)
{
    const auto input = [] (int i) { return sine (i, 0.3f); };
    // Counted over every case and channel, so the closing check sees whether any sample crossed
    // 1.5.
    auto limited = 0;

    for (const auto& c : cycleCases)
    {
        SCOPED_TRACE (c.name);

        // Every cell is switched off through setCable, so the dry block below runs with no cable
        // from the previous case.
        for (int s = 0; s < VoltbloomAudioProcessor::numNodes; ++s)
            for (int d = 0; d < VoltbloomAudioProcessor::numNodes; ++d)
                fx.setCable (s, d, false);

        const auto dry = runBlock (fx, input);

        for (auto cable : c.cables)
            fx.setCable (cable.source, cable.destination, true);

        // The flags are already set once setCable returns, before any block has been processed.
        EXPECT_EQ (fx.processor.hasFeedback.load(), c.hasFeedback);

        std::array<bool, VoltbloomAudioProcessor::numNodes> expectedFlags {};
        for (auto d : c.feedbackDestinations)
            expectedFlags[(size_t) d] = true;

        for (int d = 0; d < VoltbloomAudioProcessor::numNodes; ++d)
            EXPECT_EQ (fx.processor.feedbackDestinations[(size_t) d].load(), expectedFlags[(size_t) d]) << "flag " << d;

        // Every cable (in source order) adds 1.5 x its tap, through tanh when its destination is flagged.
        auto ordered = c.cables;
        // Sorted by source and then destination so the float additions happen in the same order as
        // the processor's, keeping the sum within 1e-6.
        std::sort (ordered.begin(), ordered.end(), [] (Cable a, Cable b) {
            return std::tie (a.source, a.destination) < std::tie (b.source, b.destination);
        });

        const auto wet = runBlock (fx, input);

        for (size_t ch = 0; ch < 2; ++ch)
        {
            for (size_t i = 0; i < 512; ++i)
            {
                auto expected = dry.output[ch][i];
                for (auto cable : ordered)
                {
                    const auto tap = dry.taps[(size_t) cable.source][ch][i];
                    // A plain tap of 0.3 adds 0.45; on a flagged destination it adds 1.5 x
                    // tanh(0.3), about 0.437.
                    expected += 1.5f * (expectedFlags[(size_t) cable.destination] ? std::tanh (tap) : tap);
                }

                limited += std::abs (expected) > 1.5f ? 1 : 0;
                ASSERT_NEAR (wet.output[ch][i], softLimit (expected), 1.0e-6f) << "channel " << ch << " sample " << i;
            }
        }
    }

    // The cases must reach the soft limit, or its interplay with the mix goes untested.
    EXPECT_GT (limited, 0);
}

// Once 5->2 is gone, 2->5 and 9->3 form no cycle, so 3 loses its flag although 9->3 still runs
// backward.
TEST_F (RoutingTest, RemovingTheLoopClearsEveryFlag)
{
    plug ({ { 2, 5 }, { 5, 2 }, { 9, 3 } });
    ASSERT_TRUE (fx.processor.hasFeedback.load());

    fx.setCable (5, 2, false);

    EXPECT_FALSE (fx.processor.hasFeedback.load());
    EXPECT_EQ (fx.processor.activeCount.load(), 2);
    for (int d = 0; d < VoltbloomAudioProcessor::numNodes; ++d)
        EXPECT_FALSE (fx.processor.feedbackDestinations[(size_t) d].load()) << "flag " << d;

    // Both remaining cables are added plain again.
    const auto input = [] (int i) { return sine (i, 0.3f); };
    // Both remaining cables are unplugged for the dry block and plugged again for the wet one, so
    // the taps come from a block without cables.
    fx.setCable (2, 5, false);
    fx.setCable (9, 3, false);
    const auto dry = runBlock (fx, input);
    plug ({ { 2, 5 }, { 9, 3 } });
    const auto wet = runBlock (fx, input);

    for (size_t i = 0; i < 512; ++i)
        ASSERT_NEAR (wet.output[0][i], softLimit (dry.output[0][i] + 1.5f * dry.taps[2][0][i] + 1.5f * dry.taps[9][0][i]), 1.0e-6f);
}

TEST_F (RoutingTest, CabinetTapSoundsOnlyInTheSecondPassFromThePostTrimOutput)
{
    // Node 10 holds the output after the trim; its cables mix at 2.25 after that copy, never in the first pass.
    fx.setParameter ("input_dest", (float) inputNode10);
    fx.setParameter ("output_trim", -6.0f);
    plug ({ { 10, 3 } });

    // -6 dB is a gain of about 0.501; the peak of 0.35 becomes 0.35 x 0.501 x 3.25, about 0.570,
    // so the limit never acts here.
    const auto trim = juce::Decibels::decibelsToGain (fx.rawValue ("output_trim"));
    ASSERT_NEAR (trim, 0.501f, 1.0e-3f);

    // Two different blocks: a first pass that read node 10 would pick up the previous block's copy.
    const std::vector<std::function<float (int)>> inputs {
        [] (int i) { return sine (i, 0.2f); },
        [] (int i) { return sine (i, 0.35f, 7.0f); },
    };

    for (const auto& input : inputs)
    {
        auto buffer = fx.makeInput (512, input);
        fx.process (buffer);

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < 512; ++i)
            {
                const auto postTrim = input (i) * trim;
                // The same cabinet tap is mixed into both channels, after the trim, at 2.25.
                ASSERT_NEAR (buffer.getSample (ch, i), postTrim + 2.25f * postTrim, 1.0e-6f) << "sample " << i;
            }
        }
    }
}

TEST_F (RoutingTest, BlockLongerThanTheTapsIsLimitedButGetsNoContribution)
{
    plug ({ { 2, 5 } });

    // A normal block first, so that tap 2 holds a loud signal a wrong mix would add.
    runBlock (fx, [] (int i) { return sine (i, 0.5f); });
    // Makes sure tap 2 holds a loud leftover from the previous block, so a mix that read it would
    // show in the output.
    ASSERT_GT (std::abs (fx.processor.nodeBuffers[2].getSample (0, 128)), 0.1f);

    // One sample more than maxBlockSize, longer than the node buffers, so the cable adds nothing
    // while the limit still applies.
    constexpr int longBlock = VoltbloomAudioProcessor::maxBlockSize + 1;
    const auto input = [] (int i) { return 3.0f * std::sin ((float) i * 0.01f); };

    auto buffer = fx.makeInput (longBlock, input);
    fx.process (buffer);

    auto limited = 0;
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < longBlock; ++i)
        {
            limited += std::abs (input (i)) > 1.5f ? 1 : 0;
            ASSERT_FLOAT_EQ (buffer.getSample (ch, i), softLimit (input (i))) << "channel " << ch << " sample " << i;
        }
    }
    // The input reaches 3.0, so more than a thousand samples across both channels must have gone
    // through tanh.
    EXPECT_GT (limited, 1000);
}

TEST_F (RoutingTest, RoutingHashSumsTheEnabledCells)
{
    // Each enabled cell adds 31 x (source x 11 + destination + 1): 2->5 gives 31 x 28 = 868, 9->5
    // gives 31 x 105 = 3255, and 10->10 gives 31 x 121 = 3751.
    struct Case { std::vector<Cable> cables; juce::uint32 hash; };
    const std::vector<Case> cases {
        { {}, 0u },
        { { { 0, 0 } }, 31u },
        { { { 2, 5 } }, 868u },
        { { { 9, 5 } }, 3255u },
        { { { 10, 10 } }, 3751u },
        { { { 2, 5 }, { 5, 2 } }, 868u + 31u * (5 * 11 + 2 + 1) },
    };

    for (const auto& c : cases)
    {
        // Cleared before each case, so each hash counts only that case's cables.
        fx.processor.clearRoutingMatrix();
        for (auto cable : c.cables)
            fx.setCable (cable.source, cable.destination, true);

        EXPECT_EQ (fx.processor.computeRoutingHash(), c.hash);
    }

    // All 121 cells: 31 x (1 + 2 + ... + 121), far from wrapping.
    for (int s = 0; s < VoltbloomAudioProcessor::numNodes; ++s)
        for (int d = 0; d < VoltbloomAudioProcessor::numNodes; ++d)
            fx.setCable (s, d, true);
    // 7381 is 1 + 2 + ... + 121, so the full matrix hashes to 228811.
    EXPECT_EQ (fx.processor.computeRoutingHash(), 31u * 7381u);
    EXPECT_EQ (fx.processor.activeCount.load(), 121);
}
