/*
 * Drives the processor's bare amplifier chain with constant inputs and reads each stage's node
 * value from its own output bus, comparing it with closed-form stage gains. The tests cover each
 * input destination, silence at high settings, the branch points of drive and master volume, the
 * choice tables and three mods. Each case builds a fresh processor, sets its parameters with
 * setPlain before prepareBareChain and then runs one block.
 */
#include <gtest/gtest.h>

#include <functional>

#include "EngineHarness.h"

using namespace EngineHarness;

namespace
{
    /** Node j travels on output bus j + 1, whose channels start at 2 * (j + 1). */
    float nodeOnBus (const juce::AudioBuffer<float>& buffer, int node, int channel, int sample)
    {
        // Worked: node 0 sits on channels 2 and 3 and node 9 on 20 and 21, while channels 0 and 1
        // carry the main output.
        return buffer.getSample (2 * (node + 1) + channel, sample);
    }

    /** Runs one block of a constant input through the bare chain and returns the buffer. */
    juce::AudioBuffer<float> runConstant (VoltbloomAudioProcessor& processor, float x, int numSamples = 16)
    {
        auto buffer = makeBuffer (processor, numSamples);
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (0, i, x);
        process (processor, buffer);
        return buffer;
    }

    /** The stages at default settings, from their documented gains. */
    const std::function<float (float)> defaultStage[10] {
        // Entry n maps the value at node n - 1 to the value at node n; entry 0 is never called,
        // because the chaining loop starts one past the entry node.
        [] (float v) { return v; },
        [] (float v) { return std::tanh (16.0f * v); },                // preamp 5: drive 16
        [] (float v) { return std::tanh (1.5f * (v * 2.5f)) / 1.5f; }, // second gain stage
        [] (float v) { return v; },
        [] (float v) { return 0.85f * ((3.5f * v) / 3.0f); },          // tone stack at 5/5/5
        [] (float v) { return v * 1.25f; },                            // presence 5
        [] (float v) { return v; },
        [] (float v) { return v; },                                    // 120 V
        [] (float v) { return v; },
        [] (float v) { return 0.3f * v; },                             // master 3, bias 50 %
    };
}

TEST (AmplifierStages, NodeValuesForEveryInputDestination)
{
    const float x = 0.1f;

    for (int k = 0; k <= 11; ++k)
    {
        VoltbloomAudioProcessor processor;
        setPlain (processor, "input_dest", (float) k);
        prepareBareChain (processor);
        const auto buffer = runConstant (processor, x);

        // input_dest 0 and 1 both feed node 0, 2 to 10 feed node k - 1, and 11 is capped at node
        // 9. For example, input_dest 5 enters at node 4, which leaves nodes 0 to 3 at zero.
        const int entry = k <= 1 ? 0 : std::min (k - 1, 9);
        float expected[10] {};
        expected[entry] = x;
        // Later nodes follow by chaining the stage functions from the entry value; with x = 0.1
        // entering at node 0, node 1 is tanh(1.6).
        for (int n = entry + 1; n < 10; ++n)
            expected[n] = defaultStage[n] (expected[n - 1]);

        for (int n = 0; n < 10; ++n)
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_NEAR (nodeOnBus (buffer, n, channel, 7), expected[n], 1.0e-6f) << "input_dest " << k << ", node " << n;

        // The main output on both channels must equal node 9, the last stage.
        EXPECT_NEAR (buffer.getSample (0, 7), expected[9], 1.0e-6f) << "output, input_dest " << k;
        EXPECT_NEAR (buffer.getSample (1, 7), expected[9], 1.0e-6f) << "output right, input_dest " << k;
    }
}

TEST (AmplifierStages, SilenceGivesSilenceAtEveryNodeAndSetting)
{
    // Settings pushed high, so that a stage adding anything to a zero input would show up at some
    // node.
    const std::pair<const char*, float> extremes[] {
        { "preamp_gain", 11.0f }, { "mod_gain_boost", 2.0f }, { "master_volume", 11.0f },
        { "mod_beef", 1.0f }, { "mod_plexi_mid", 1.0f }, { "bias_adjust", 100.0f },
    };

    for (int k = 0; k <= 11; ++k)
    {
        VoltbloomAudioProcessor processor;
        for (auto [id, value] : extremes)
            setPlain (processor, id, value);
        setPlain (processor, "input_dest", (float) k);
        prepareBareChain (processor);

        auto buffer = makeBuffer (processor, 32);
        buffer.setSample (0, 0, 0.0f); // not marked silent: the chain really runs
        process (processor, buffer);

        for (int n = 0; n < 10; ++n)
            EXPECT_EQ (nodeOnBus (buffer, n, 0, 3), 0.0f) << "input_dest " << k << ", node " << n;
        EXPECT_EQ (buffer.getSample (0, 3), 0.0f);
    }
}

TEST (AmplifierStages, BranchEdgesOfDriveAndMasterVolume)
{
    struct Case
    {
        const char* id;
        float value;
        int node;
        std::function<float (float)> expected;
    };

    const float x = 0.004f;
    // Each pair straddles 10. Past it the drive jumps from 31 to 34, and master volume switches
    // from a linear gain of 1 to a tanh stage whose inner gain is 1.2 at 10.1 and 3 at 11.
    const Case cases[] {
        { "preamp_gain", 10.0f, 1, [] (float v) { return std::tanh (31.0f * v); } },
        { "preamp_gain", 10.1f, 1, [] (float v) { return std::tanh (34.0f * v); } },
        // Master stage fed directly ("Node9" enters at node 8).
        { "master_volume", 10.0f, 9, [] (float v) { return 1.0f * v; } },
        { "master_volume", 10.1f, 9, [] (float v) { return std::tanh (1.5f * (1.2f * v)) / 1.5f; } },
        { "master_volume", 11.0f, 9, [] (float v) { return std::tanh (1.5f * (3.0f * v)) / 1.5f; } },
    };

    for (const auto& c : cases)
    {
        VoltbloomAudioProcessor processor;
        setPlain (processor, c.id, c.value);
        // The master cases enter at node 8, so node 9 holds the master stage alone, with no
        // earlier stage shaping x.
        if (c.node == 9)
            setPlain (processor, "input_dest", 9.0f);
        prepareBareChain (processor);
        const auto buffer = runConstant (processor, x);
        EXPECT_NEAR (nodeOnBus (buffer, c.node, 0, 2), c.expected (x), 1.0e-6f) << c.id << " = " << c.value;
    }
}

TEST (AmplifierStages, ChoiceTablesFollowTheirParameters)
{
    struct Case
    {
        const char* id;
        float value;
        int node;
        float gain; // expected node value / input for a small input
    };

    // With x = 0.001, node 0 is a plain gain and node 1 is a tanh of the gain times x, as the
    // expectation below computes.
    const float x = 0.001f;
    // Worked: variac 0 scales the drive of 16 to 12, and gain boost 1 gives 3 × 7.5 + 1 = 23.5
    // ahead of the tanh.
    const Case cases[] {
        { "mod_input_warmth", 3.0f, 0, 0.55f },
        { "mod_input_warmth", 1.0f, 0, 0.85f },
        { "variac_voltage", 0.0f, 1, 16.0f * 0.75f },
        { "variac_voltage", 4.0f, 1, 16.0f },
        { "mod_gain_boost", 1.0f, 1, 3.0f * 7.5f + 1.0f },
    };

    for (const auto& c : cases)
    {
        VoltbloomAudioProcessor processor;
        setPlain (processor, c.id, c.value);
        prepareBareChain (processor);
        const auto buffer = runConstant (processor, x);
        const auto expected = c.node == 0 ? c.gain * x : std::tanh (c.gain * x);
        EXPECT_NEAR (nodeOnBus (buffer, c.node, 0, 1), expected, 1.0e-7f) << c.id << " = " << c.value;
    }
}

TEST (AmplifierStages, ModsShapeTheirStages)
{
    const float x = 0.002f;
    VoltbloomAudioProcessor plain, modded;
    setPlain (modded, "mod_beef", 1.0f);
    setPlain (modded, "mod_tight_bass", 1.0f);
    setPlain (modded, "mod_plexi_mid", 1.0f);
    prepareBareChain (plain);
    prepareBareChain (modded);

    const auto a = runConstant (plain, x);
    const auto b = runConstant (modded, x);

    const auto n1 = nodeOnBus (b, 1, 0, 0);
    // Plexi mid raises the second stage's inner gain from 2.5 to 3.75, applied to node 1 of the
    // same run.
    EXPECT_NEAR (nodeOnBus (b, 2, 0, 0), std::tanh (1.5f * (n1 * 3.75f)) / 1.5f, 1.0e-7f) << "plexi mid";

    // Beef: bass x1.3, middle x1.2 (the scoop uses the scaled middle too).
    const float m = 0.6f, bass = 0.65f;
    // 0.6 and 0.65 are the default knob value 0.5 scaled by 1.2 and 1.3. Worked: 0.88 × (1.25 +
    // 1.475 + 1.14) / 3 ≈ 1.134.
    const float beefGain = (1.0f + (1.0f - m) * -0.3f) * ((1.5f * 0.5f + 0.5f) + (1.5f * bass + 0.5f) + (1.4f * m + 0.3f)) / 3.0f;
    EXPECT_NEAR (nodeOnBus (b, 4, 0, 0), beefGain * nodeOnBus (b, 3, 0, 0), 1.0e-6f) << "beef";
    // Tight bass applies 0.9 between nodes 5 and 6, while the plain processor passes node 5
    // through unchanged.
    EXPECT_NEAR (nodeOnBus (b, 6, 0, 0), 0.9f * nodeOnBus (b, 5, 0, 0), 1.0e-7f) << "tight bass";
    EXPECT_EQ (nodeOnBus (a, 6, 0, 0), nodeOnBus (a, 5, 0, 0));
}
