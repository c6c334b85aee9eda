/*
 * Tests of the processor's block path. Each case builds a fresh VoltbloomAudioProcessor, sets
 * plain parameter values, prepares it through the EngineHarness helpers, runs buffers through it,
 * then checks the main channels, the node tap buffers and the extra bus channels. The cases cover
 * bypass, the mono-to-stereo copy, blocks longer than 8192 samples, the oversampling tap and
 * latency, and non-finite and empty input. They also cover the preset fade ramp and its flag, and
 * count heap allocations inside processBlock once the processor is prepared.
 */
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "EngineHarness.h"

using namespace EngineHarness;

namespace
{
    // Writes a sine of 0.05 radians per sample into one channel, about 382 Hz at 48 kHz, and
    // leaves the other channels as they are.
    void fillSine (juce::AudioBuffer<float>& buffer, int channel, float amplitude = 0.3f)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, amplitude * std::sin (0.05f * (float) i));
    }
}

TEST (BlockProcessing, BypassKeepsTheDryMonoInputOnTheLeftOnly)
{
    VoltbloomAudioProcessor processor;
    setPlain (processor, "bypass", 1.0f);
    prepare (processor, 48000.0, 256);

    auto buffer = makeBuffer (processor, 256);
    fillSine (buffer, 0);
    fillSine (buffer, 1, 0.7f); // whatever the host left there
    // The copy keeps the channel 0 input, so the bypassed output can be compared sample by sample;
    // ASSERT_EQ stops at the first mismatch.
    const auto dry = juce::AudioBuffer<float> (buffer);

    process (processor, buffer);

    for (int i = 0; i < 256; ++i)
    {
        ASSERT_EQ (buffer.getSample (0, i), dry.getSample (0, i));
        // Channel 1 must come out zero even though it held a louder sine, so bypass replaces the
        // right channel rather than passing it through.
        ASSERT_EQ (buffer.getSample (1, i), 0.0f);
    }
    // Channels from 2 upward belong to the extra output buses and must stay silent under bypass.
    for (int channel = 2; channel < buffer.getNumChannels(); ++channel)
        EXPECT_EQ (buffer.getMagnitude (channel, 0, 256), 0.0f) << "tap bus channel " << channel;
}

TEST (BlockProcessing, MonoInputIsCopiedToBothChannelsBeforeTheAmplifier)
{
    VoltbloomAudioProcessor processor;
    setPlain (processor, "input_trim", 6.0f);
    prepareBareChain (processor);

    auto buffer = makeBuffer (processor, 512);
    fillSine (buffer, 0);
    process (processor, buffer);

    // Only channel 0 is filled, so a non-silent left channel that matches the right one sample for
    // sample shows the mono copy ran before the shared chain.
    EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.01f);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i)) << "sample " << i;
}

TEST (BlockProcessing, BlocksLongerThanTheTapBuffersAreNotAmplified)
{
    // 8192 is the longest block expected to be amplified and 8193 the shortest expected to skip
    // it, so the pair brackets the limit.
    for (const int length : { 8192, 8193 })
    {
        VoltbloomAudioProcessor processor;
        setPlain (processor, "input_dest", 11.0f); // identity chain: the tap shows the amplifier ran
        prepareBareChain (processor, 48000.0, 512);

        auto buffer = makeBuffer (processor, length);
        // In the 8193 case the last sample lies one past index 8191, which checks that the mono
        // copy still covers the whole block.
        buffer.setSample (0, length - 1, 0.5f);
        buffer.setSample (0, 0, 2.0f); // the cabinet input enters unchanged
        process (processor, buffer);

        const auto& tap9 = processor.nodeBuffers[9];
        // The tap is read right after processing; a 2.0 in its first sample marks that the
        // amplifier pass filled it.
        const auto amplified = tap9.getSample (0, 0) == 2.0f;
        EXPECT_EQ (amplified, length <= 8192) << length;
        EXPECT_EQ (buffer.getSample (0, 0), 2.0f) << length;
        EXPECT_EQ (buffer.getSample (1, length - 1), 0.5f) << "mono copy still runs, " << length;
        // Channel 20 is checked as node 9's bus, which must carry the tap when the block is
        // amplified and silence when it is too long.
        EXPECT_EQ (buffer.getSample (2 * 10, 0), length <= 8192 ? 2.0f : 0.0f) << "node bus, " << length;
    }
}

TEST (BlockProcessing, EightTimesOversamplingTapHoldsTheLastSubSample)
{
    VoltbloomAudioProcessor processor;
    // Choice 3 is compared with a three-stage reference below (2^3 = 8), which turns 8192 samples
    // into 65536.
    setPlain (processor, "oversampling", 3.0f);
    setPlain (processor, "input_dest", 11.0f); // node 9 = the up-sampled input itself
    prepareBareChain (processor, 48000.0, 8192);

    auto buffer = makeBuffer (processor, 8192);
    fillSine (buffer, 0);
    buffer.copyFrom (1, 0, buffer, 0, 0, 8192);

    // The reference uses the same half-band polyphase IIR filters at maximum quality and without
    // integer latency, so its up-sampled signal should match the processor's exactly.
    juce::dsp::Oversampling<float> reference (2, 3, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    reference.initProcessing (8192);
    juce::AudioBuffer<float> input (2, 8192);
    input.copyFrom (0, 0, buffer, 0, 0, 8192);
    input.copyFrom (1, 0, buffer, 0, 0, 8192);
    const juce::dsp::AudioBlock<float> inputBlock (input);
    const auto up = reference.processSamplesUp (inputBlock);
    ASSERT_EQ (up.getNumSamples(), 65536u);

    process (processor, buffer);

    const auto& tap = processor.nodeBuffers[9];
    // Every 97th base-rate sample is compared with sub-sample 8i+7, the last of its group of
    // eight; for example, tap sample 2 must equal up-sampled sample 23.
    for (int i = 0; i < 8192; i += 97)
        ASSERT_EQ (tap.getSample (0, i), up.getSample (0, 8 * i + 7)) << "tap sample " << i;
    // The right channel's final sample is checked too: 8*8191+7 = 65535, the last up-sampled
    // index.
    EXPECT_EQ (tap.getSample (1, 8191), up.getSample (1, 8 * 8191 + 7));
}

TEST (BlockProcessing, LatencyIsTheSameForEveryOversamplingChoice)
{
    juce::dsp::Oversampling<float> twoTimes (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    // Every choice, including no oversampling, must report the 2x oversampler's latency plus 29
    // samples; the final check fixes that sum at 32.
    const auto expected = (int) twoTimes.getLatencyInSamples() + 29;

    for (int os = 0; os < 4; ++os)
    {
        VoltbloomAudioProcessor processor;
        setPlain (processor, "oversampling", (float) os);
        prepare (processor, 44100.0, 512);
        EXPECT_EQ (processor.getLatencySamples(), expected) << "choice " << os;

        auto buffer = makeBuffer (processor, 512);
        process (processor, buffer);
        // A block is processed before the second check, so any latency change made during
        // processing would show.
        EXPECT_EQ (processor.getLatencySamples(), expected) << "blocks never change it";
    }
    EXPECT_EQ (expected, 32);
}

TEST (BlockProcessing, OversampledOutputStaysCloseToTheBaseRateChain)
{
    // A quiet low tone through the near-linear default chain: each factor must give the
    // same sound, delayed by its filters, not garbage or silence.
    for (int os = 1; os < 4; ++os)
    {
        VoltbloomAudioProcessor processor;
        setPlain (processor, "oversampling", (float) os);
        prepareBareChain (processor, 48000.0, 4096);

        auto buffer = makeBuffer (processor, 4096);
        fillSine (buffer, 0, 0.001f);
        process (processor, buffer);

        // Only the second half, samples 2048 to 4095, is measured, which leaves out filter delay
        // and start-up transients.
        const auto rms = buffer.getRMSLevel (0, 2048, 2048);
        // The product is 14.875. A sine of amplitude 0.001 has an RMS of 0.001/√2, so the ratio
        // below is the chain's linear gain and must land within 5% of it.
        const auto expectedGain = 16.0f * 2.5f * 0.85f * 3.5f / 3.0f * 1.25f * 0.3f;
        EXPECT_NEAR (rms / (0.001f / std::sqrt (2.0f)), expectedGain, expectedGain * 0.05f) << "factor " << (1 << os);
    }
}

TEST (BlockProcessing, ZeroLengthAndNonFiniteBlocksAreHarmless)
{
    VoltbloomAudioProcessor processor;
    setPlain (processor, "oversampling", 2.0f);
    prepare (processor, 48000.0, 512);

    // A zero-length block must pass both before and after the non-finite one.
    auto empty = makeBuffer (processor, 0);
    process (processor, empty);

    auto buffer = makeBuffer (processor, 512);
    // NaN, +inf and -inf at samples 3, 9 and 20 enter the chain with oversampling choice 2 active.
    buffer.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (0, 9, std::numeric_limits<float>::infinity());
    buffer.setSample (0, 20, -std::numeric_limits<float>::infinity());
    process (processor, buffer);
    process (processor, empty);
    SUCCEED() << "no crash";

    // The engine recovers once the input is finite again (filter state may need a block or two).
    for (int block = 0; block < 200; ++block)
    {
        // Two hundred blocks of 512 samples, about 2.1 seconds at 48 kHz, give the filters time to
        // flush; only the last block is then checked for finite output.
        buffer.clear();
        fillSine (buffer, 0);
        process (processor, buffer);
    }
    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i))) << i;
}

TEST (BlockProcessing, PresetFadeRunsHalfASecondAndItsFlagDropsTheBlockAfter)
{
    VoltbloomAudioProcessor processor;
    setPlain (processor, "input_dest", 11.0f); // identity chain
    prepareBareChain (processor, 44100.0, 512);

    processor.startPresetFade();
    EXPECT_TRUE (processor.presetFadeActive.load());

    // Half a second at 44100 Hz is 22050 samples.
    const int rampLength = 22050;
    std::vector<float> gains;
    int blocksWithFlagAfterRamp = 0;

    for (int block = 0; block < 50; ++block)
    {
        auto buffer = makeBuffer (processor, 512);
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, 0.5f);
        process (processor, buffer);

        for (int i = 0; i < 512; ++i)
            gains.push_back (buffer.getSample (0, i) / 0.5f);

        // The ramp ends inside block 43, which covers samples 22016 to 22527, so each block from
        // there on that still holds the flag is counted.
        if ((block + 1) * 512 > rampLength && processor.presetFadeActive.load())
            ++blocksWithFlagAfterRamp;
    }

    // This is the per-sample gain step from 0.0316 up to 1.0. The first output sample is already
    // one step up, so sample k carries 0.0316 + (k + 1) * step and sample 22049 reaches exactly
    // 1.0.
    const auto step = (1.0f - 0.0316f) / (float) rampLength;
    EXPECT_NEAR (gains[0], 0.0316f + step, 1.0e-6f);
    EXPECT_NEAR (gains[11025], 0.0316f + 11026.0f * step, 1.0e-3f);
    EXPECT_NEAR (gains[(size_t) rampLength - 2], 1.0f - step, 1.0e-3f);
    EXPECT_EQ (gains[(size_t) rampLength - 1], 1.0f);
    EXPECT_EQ (gains.back(), 1.0f);
    EXPECT_EQ (blocksWithFlagAfterRamp, 1) << "the block holding the ramp's end keeps the flag; the next lowers it";
    EXPECT_FALSE (processor.presetFadeActive.load());
}

TEST (BlockProcessing, ProcessBlockAllocatesNothingOncePrepared)
{
    for (int os = 0; os < 4; ++os)
    {
        VoltbloomAudioProcessor processor;
        setPlain (processor, "oversampling", (float) os);
        prepare (processor, 48000.0, 512);
        // Starting a preset fade first puts the fade ramp inside the counted blocks as well.
        processor.startPresetFade();

        // Sizes run from a single sample up to 8192, sixteen times the prepared 512, so blocks
        // longer than prepared are covered.
        for (const int size : { 1, 64, 512, 8192 })
        {
            auto buffer = makeBuffer (processor, size);
            juce::MidiBuffer midi;

            for (int block = 0; block < 3; ++block)
            {
                fillSine (buffer, 0);
                // The count wraps only processBlock; the audio and MIDI buffers are created
                // outside it.
                ScopedAllocationCount count;
                processor.processBlock (buffer, midi);
                EXPECT_EQ (count.finish(), 0u) << "oversampling " << (1 << os) << ", block size " << size;
            }
        }
    }
}
