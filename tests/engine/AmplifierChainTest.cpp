/*
 * Checks the amplifier code three ways: each stage against a written-out formula, the block loop
 * against the per-sample chain sample by sample and tap by tap, and the node array when the signal
 * enters partway along. One shared setting with every stage active drives all three. The random
 * input is seeded, so every run sees the same samples.
 */
#include <gtest/gtest.h>

#include "AmplifierStages.h"

#include <cmath>
#include <random>
#include <vector>

namespace
{
    /** A setting far from the defaults: every stage does something, the master saturates. */
    AmplifierSettings hotSettings (int firstNode)
    {
        AmplifierSettings s;
        s.firstNode = firstNode;
        s.warmth = 0.85f;
        // (11 × 1.5 − 10) × 30 + 31 = 226, so the gain is 0.92 × 226; the reference at 411 uses
        // that product.
        s.preampGain = 0.92f * ((11.0f * 1.5f - 10.0f) * 30.0f + 31.0f);
        s.secondStageGain = 3.75f * 0.92f;
        s.toneScoop = 1.0f + (1.0f - 0.84f) * -0.3f;
        s.toneSum = (1.5f * 0.3f + 0.5f) + ((1.5f * 0.91f + 0.5f) + (1.4f * 0.84f + 0.3f));
        // 0.7 × 0.5 + 1 = 1.35, the factor the presence check at 418 expects.
        s.presenceGain = 0.7f * 0.5f + 1.0f;
        s.tightBass = true;
        s.voltageScale = 0.92f;
        s.masterGain = (0.92f * 1.2f) * 2.4f;
        s.masterSaturates = true;
        return s;
    }

    std::vector<float> noise (int length, float amplitude)
    {
        // The fixed seed keeps the noise, and any failing sample index, the same on every run.
        std::mt19937 random (7);
        std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
        std::vector<float> samples ((size_t) length);
        for (auto& x : samples)
            x = uniform (random);
        return samples;
    }
}

// The stages against the formulas they model, written out with the C library's tanh.
TEST (AmplifierChain, StagesFollowTheirReferenceFormulas)
{
    const auto s = hotSettings (0);
    // A relative bound of 2.5e-7 for large references, which becomes an absolute 2.5e-7 once
    // |reference| falls below 1.
    const auto tolerance = [] (float reference) { return 2.5e-7f * std::max (1.0f, std::abs (reference)); };

    for (auto x : { -1.3f, -0.2f, -0.001f, 0.0f, 0.0004f, 0.05f, 0.7f, 2.0f })
    {
        const auto v1b = std::tanh ((0.92f * 226.0f) * x);
        EXPECT_NEAR (AmplifierStages::v1bGainStage (x, s), v1b, tolerance (v1b)) << x;

        const auto second = std::tanh (1.5f * (x * (3.75f * 0.92f))) / 1.5f;
        EXPECT_NEAR (AmplifierStages::secondGainStage (x, s), second, tolerance (second)) << x;

        EXPECT_EQ (AmplifierStages::toneStack (x, s), s.toneScoop * ((s.toneSum * x) / 3.0f)) << x;
        EXPECT_EQ (AmplifierStages::presenceStage (x, s), x * 1.35f) << x;
        EXPECT_EQ (AmplifierStages::tightBassStage (x, s), x * 0.9f) << x;
        EXPECT_EQ (AmplifierStages::powerStage (x, s), x * 0.92f) << x;

        const auto master = std::tanh (1.5f * (((0.92f * 1.2f) * 2.4f) * x)) / 1.5f;
        EXPECT_NEAR (AmplifierStages::masterStage (x, s), master, tolerance (master)) << x;
    }

    auto linear = s;
    linear.masterSaturates = false;
    linear.tightBass = false;
    EXPECT_EQ (AmplifierStages::masterStage (0.5f, linear), linear.masterGain * 0.5f);
    EXPECT_EQ (AmplifierStages::tightBassStage (0.5f, linear), 0.5f);
}

// The block loop computes exactly what the per-sample chain computes, for every entry point,
// and each tap sample keeps the nodes of the last sub-sample that maps to it.
TEST (AmplifierChain, BlockLoopMatchesThePerSampleChainAndDecimatesItsTaps)
{
    AmplifierChain chain;

    for (int firstNode = 0; firstNode < 10; ++firstNode)
    {
        for (int shift : { 0, 1, 2, 3, 9 })
        {
            for (int length : { 1, 7, 256, 300, 512, 4096 })
            {
                // With shift 9 a group holds 512 samples, so only length 512 is tried: it fills
                // exactly one tap sample.
                if (shift == 9 && length != 512)
                    continue;

                SCOPED_TRACE (testing::Message() << "entry " << firstNode << ", shift " << shift << ", length " << length);
                const auto settings = hotSettings (firstNode);
                const auto input = noise (length, 0.8f);

                // One tap sample per group of 2^shift samples, rounded up. For length 300 and
                // shift 3: (299 >> 3) + 1 = 38. The extra slot holds the −99 sentinel checked at
                // 473.
                const auto tapLength = ((length - 1) >> shift) + 1;
                std::vector<std::vector<float>> taps (10, std::vector<float> ((size_t) tapLength + 1, -99.0f));
                AmplifierChain::Taps tapPointers {};
                for (size_t k = 0; k < 10; ++k)
                    tapPointers[k] = taps[k].data();

                // process works in place, so output starts as a copy of the input.
                auto output = input;
                chain.process (settings, output.data(), length, tapPointers, shift);

                // The reference nodes start at zero for every case while the one chain object is
                // reused, so a match also shows that no state carries between calls.
                std::array<float, 10> nodes {};
                for (int j = 0; j < length; ++j)
                {
                    const auto expected = AmplifierStages::processSample (input[(size_t) j], settings, nodes);
                    ASSERT_EQ (output[(size_t) j], expected) << j;

                    // A sample closes its group when j + 1 is a multiple of 2^shift, or when it is
                    // the last sample. For shift 3, j = 7 is written to tap index 0, and a short
                    // final group is still written.
                    const auto lastOfGroup = ((j + 1) & ((1 << shift) - 1)) == 0 || j == length - 1;
                    if (lastOfGroup)
                        for (size_t k = 0; k < 10; ++k)
                            ASSERT_EQ (taps[k][(size_t) (j >> shift)], nodes[k]) << "node " << k << ", sample " << j;
                }

                for (size_t k = 0; k < 10; ++k)
                    EXPECT_EQ (taps[k][(size_t) tapLength], -99.0f) << "node " << k << " written past its end";
            }
        }
    }
}

TEST (AmplifierChain, NodesBeforeTheEntryHoldSilence)
{
    std::array<float, 10> nodes {};
    const auto settings = hotSettings (6);
    const auto y = AmplifierStages::processSample (0.3f, settings, nodes);

    for (size_t k = 0; k < 6; ++k)
        EXPECT_EQ (nodes[k], 0.0f) << k;
    // With entry node 6, the input enters scaled by warmth (0.85). Nodes 0 to 5 stay at the zero
    // they started with.
    EXPECT_EQ (nodes[6], 0.3f * 0.85f);
    EXPECT_EQ (nodes[7], AmplifierStages::powerStage (nodes[6], settings));
    EXPECT_EQ (y, nodes[9]);
}
