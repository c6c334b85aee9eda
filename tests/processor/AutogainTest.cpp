/*
 * Tests the processor's autogain end to end through processBlock. It covers the first calibration
 * applied at once, recalibration when captured settings move or cables change, two-second linear
 * ramps between gains, switching off and on, preset requests, the stderr log lines and
 * allocation-free processing. Expected gains come from measureCircuitGain, which replays the
 * calibration tone through a processor with autogain off. AutogainRig isolates the applied gain by
 * dividing one processor's output by that of a twin with autogain off, and status is read from
 * autogainStatus after each block.
 */
#include "AllocationCounter.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace
{
    using Configure = std::function<void (ProcessorFixture&)>;

    // These are the autogainStatus values as the tests read them; 1 holds through a ramp and for
    // one block beyond it.
    enum Status { statusOff = 0, statusCalibrating = 1, statusLocked = 2 };

    int statusOf (const ProcessorFixture& fx) { return fx.processor.autogainStatus.load(); }

    /** The 1 kHz calibration tone at the given rate. */
    std::function<float (int)> calibrationTone (double rate)
    {
        return [rate] (int i) {
            // Worked: at 48 kHz a period is 48 samples, so sample 12 is the 0.25 peak.
            const auto phase = (((float) i * 1000.0f) / (float) rate) * 6.2831855f;
            return 0.25f * std::sin (phase);
        };
    }

    /** The amplifier's gain for the calibration tone, measured through processBlock of a
        processor without autogain, cables or cabinet. */
    float measureCircuitGain (double rate, const Configure& configure)
    {
        // A separate processor with autogain off gives the raw chain gain, unaffected by the
        // processor under test.
        ProcessorFixture reference (rate);
        reference.setParameter ("autogain", 0.0f);
        if (configure)
            configure (reference);

        const auto tone = calibrationTone (rate);
        auto buffer = reference.makeInput (512, tone);
        reference.process (buffer);

        auto sumIn = 0.0f, sumOut = 0.0f;
        for (int i = 0; i < 512; ++i)
        {
            sumIn += tone (i) * tone (i);
            sumOut += buffer.getSample (0, i) * buffer.getSample (0, i);
        }

        // For a 0.25 sine the input RMS is near 0.25 / √2 ≈ 0.177; 512 samples hold a whole number
        // of periods only at some rates.
        const auto rmsIn = std::sqrt (sumIn * (1.0f / 512.0f));
        const auto rmsOut = std::sqrt (sumOut * (1.0f / 512.0f));
        // A silent amplifier counts as unity gain, so its compensation is 1.
        if (rmsOut <= 0.0f)
            return 1.0f;

        const auto gain = rmsOut / rmsIn;
        // Gains outside (0.01, 100) also fall back to unity, the same window the engine's
        // circuitGain keeps in its own tests.
        return gain > 0.01f && gain < 100.0f ? gain : 1.0f;
    }

    // Worked: gain 4 gives 0.25, and gain 0.05 gives 20, clamped to 10, the +20 dB ceiling.
    float compensationFor (float gain) { return juce::jlimit (0.1f, 10.0f, 1.0f / gain); }

    // Builds the exact expected line, with the gain to two decimals and the compensation in
    // decibels to one; for example, gain 4 gives "circuitGain=4.00, compensation=-12.0dB".
    std::string calibrationLine (float circuitGain)
    {
        return ("AUTOGAIN: Synthetic calibration - circuitGain=" + juce::String ((double) circuitGain, 2)
                + ", compensation=" + juce::String ((double) (20.0f * std::log10 (compensationFor (circuitGain))), 1)
                + "dB\n").toStdString();
    }

    /**
        Two processors fed alike: one with autogain, one with it switched off. With no cable from
        the cabinet node, autogain is the only difference between them, so their ratio is the
        gain autogain applied to each sample.
    */
    struct AutogainRig
    {
        // Only the twin is switched off; configure then runs on both, so their settings match.
        explicit AutogainRig (double rate = ProcessorFixture::defaultRate, const Configure& configure = {})
            : withAutogain (rate), without (rate)
        {
            without.setParameter ("autogain", 0.0f);
            apply (configure);
        }

        void apply (const Configure& configure)
        {
            if (configure)
            {
                configure (withAutogain);
                configure (without);
            }
        }

        // Plugs the same cable into both processors, so the two signals still differ only by
        // autogain.
        void plug (int source, int destination)
        {
            apply ([=] (ProcessorFixture& fx) { fx.setCable (source, destination, true); });
        }

        /** Runs one block of a constant input and returns the gain applied to each sample. */
        std::vector<float> block (int numSamples = 512)
        {
            const auto input = [] (int) { return 0.1f; };
            auto wet = withAutogain.makeInput (numSamples, input);
            auto dry = without.makeInput (numSamples, input);
            withAutogain.process (wet);
            without.process (dry);

            std::vector<float> gains;
            for (int i = 0; i < numSamples; ++i)
            {
                EXPECT_EQ (wet.getSample (0, i), wet.getSample (1, i)) << "both channels get the same gain";
                // The ratio of the two outputs is the gain autogain applied to that sample; this
                // assumes the dry output is not zero.
                gains.push_back (wet.getSample (0, i) / dry.getSample (0, i));
            }
            return gains;
        }

        ProcessorFixture withAutogain, without;
    };
}

//==============================================================================
TEST (AutogainTest, FirstBlockAfterPrepareCalibratesAtOnceWithoutLogging)
{
    // A positive literalCompensation also pins the expected value to a clamp limit or to unity; -1
    // skips that check.
    struct Case { const char* name; Configure configure; float literalCompensation; };
    const std::vector<Case> cases {
        { "defaults", {}, -1.0f },
        { "hot amp", [] (ProcessorFixture& fx) {
              fx.setParameter ("preamp_gain", 11.0f);
              fx.setParameter ("mod_gain_boost", 2.0f);
              fx.setParameter ("master_volume", 11.0f);
          }, -1.0f },
        { "very quiet master hits the +20 dB ceiling", [] (ProcessorFixture& fx) { fx.setParameter ("master_volume", 0.2f); }, 10.0f },
        { "input at node 10 bypasses the chain", [] (ProcessorFixture& fx) { fx.setParameter ("input_dest", 10.0f); }, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AutogainRig rig (ProcessorFixture::defaultRate, c.configure);

        // The first block after prepare calibrates but must print nothing.
        StderrCapture log;
        const auto gains = rig.block();
        EXPECT_EQ (log.finish(), "");

        EXPECT_EQ (statusOf (rig.withAutogain), statusLocked);

        // The expected compensation for this configuration, which the whole first block must
        // already carry, with no ramp.
        const auto expected = compensationFor (measureCircuitGain (ProcessorFixture::defaultRate, c.configure));
        if (c.literalCompensation > 0.0f)
        {
            EXPECT_EQ (expected, c.literalCompensation);
        }

        for (size_t i = 0; i < gains.size(); ++i)
            ASSERT_NEAR (gains[i], expected, expected * 1.0e-6f) << "sample " << i;
    }
}

TEST (AutogainTest, OnlyCapturedSettingsMovedBeyondTheirToleranceRecalibrate)
{
    // NaN marks a case that starts from the default value.
    constexpr auto unchanged = std::numeric_limits<float>::quiet_NaN();

    struct Case { const char* id; float from, to; bool recalibrates; };
    // Knobs recalibrate once moved past about 0.2 (bias past 2 around 50), and the three choice
    // settings recalibrate on any change. None of the listed moves of the remaining settings
    // trigger a recalibration.
    const std::vector<Case> cases {
        { "preamp_gain", unchanged, 5.2f, false },   { "preamp_gain", unchanged, 5.3f, true },
        { "bass", unchanged, 5.1f, false },          { "bass", unchanged, 5.3f, true },
        // Moves of 0.2 sit on the tolerance and the snapped floats decide: 0.3 -> 0.5 differs by exactly
        // the tolerance (no change), 0 -> 0.2 by exactly 0.2f and 5 -> 5.2 by a little more (changes).
        { "bass", 0.3f, 0.5f, false },               { "bass", 0.0f, 0.2f, true },
        { "bass", unchanged, 5.2f, true },
        { "middle", unchanged, 4.9f, false },        { "middle", unchanged, 4.7f, true },
        { "treble", unchanged, 5.1f, false },        { "treble", unchanged, 5.3f, true },
        { "presence", unchanged, 4.9f, false },      { "presence", unchanged, 5.3f, true },
        { "master_volume", unchanged, 3.1f, false }, { "master_volume", unchanged, 3.3f, true },
        { "bias_adjust", unchanged, 52.0f, false },  { "bias_adjust", unchanged, 53.0f, true },
        { "bias_adjust", unchanged, 48.0f, false },  { "bias_adjust", unchanged, 47.0f, true },
        { "mod_gain_boost", unchanged, 1.0f, true },
        { "mod_input_warmth", unchanged, 1.0f, true },
        { "variac_voltage", unchanged, 3.0f, true },
        { "mod_plexi_mid", unchanged, 1.0f, false },
        { "mod_beef", unchanged, 1.0f, false },
        { "mod_tight_bass", unchanged, 1.0f, false },
        { "input_dest", unchanged, 10.0f, false },
        { "oversampling", unchanged, 1.0f, false },
        { "input_trim", unchanged, 6.0f, false },
        { "output_trim", unchanged, -6.0f, false },
    };

    const auto input = [] (int i) { return 0.1f * std::sin ((float) i * 0.05f); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " -> " + std::to_string (c.to));
        ProcessorFixture fx;
        if (! std::isnan (c.from))
            fx.setParameter (c.id, c.from);

        auto first = fx.makeInput (512, input);
        fx.process (first);
        // The first block must lock, so that the second block's status reflects only the change.
        ASSERT_EQ (statusOf (fx), statusLocked);

        fx.setParameter (c.id, c.to);

        StderrCapture log;
        auto second = fx.makeInput (512, input);
        fx.process (second);
        const auto text = log.finish();

        // A recalibration leaves status 1, because a ramp to the new gain begins.
        EXPECT_EQ (statusOf (fx), c.recalibrates ? statusCalibrating : statusLocked);
        EXPECT_EQ (text.find ("AUTOGAIN: Synthetic calibration - circuitGain=") == 0, c.recalibrates) << text;
        // No cable was touched, so no routing line may appear.
        EXPECT_EQ (text.find ("Routing hash changed"), std::string::npos);
    }
}

TEST (AutogainTest, PluggingACableWhileLockedLogsAndRampsOverTwoSeconds)
{
    constexpr double rate = 44100.0;
    constexpr int rampLength = 88200; // floor (2 x rate)

    AutogainRig rig (rate);
    const auto circuitGain = measureCircuitGain (rate, {});
    const auto before = compensationFor (circuitGain);
    // One cable gives the routing factor 1.5, so the new target compensates 1.5 times the measured
    // gain.
    const auto after = compensationFor (circuitGain * 1.5f);

    const auto first = rig.block();
    ASSERT_NEAR (first.front(), before, before * 1.0e-6f);

    // Cable 2 to 5 hashes to 31 × 28 = 868, the current value the log must name.
    rig.plug (2, 5);

    StderrCapture log;
    std::vector<float> gains;
    std::vector<int> statuses;

    // Collects the whole ramp plus three more 512-sample blocks.
    while ((int) gains.size() < rampLength + 3 * 512)
    {
        const auto block = rig.block();
        gains.insert (gains.end(), block.begin(), block.end());
        statuses.push_back (statusOf (rig.withAutogain));
    }

    EXPECT_EQ (log.finish(), "AUTOGAIN: Routing hash changed! current=868 last=0\n" + calibrationLine (circuitGain * 1.5f));

    // A linear ramp from the old to the new compensation that lands exactly on its last sample.
    const auto step = (after - before) / (float) rampLength;
    // Every 997th sample is checked against before + step × (i + 1), so sample 0 is already one
    // step in and sample 88199 reaches after.
    for (int i = 0; i < rampLength; i += 997)
        ASSERT_NEAR (gains[(size_t) i], before + step * (float) (i + 1), 2.0e-3f) << "sample " << i;

    // The last two ramp samples still differ, so the ramp does not reach its target early.
    EXPECT_NE (gains[(size_t) rampLength - 2], gains[(size_t) rampLength - 1]);
    for (size_t i = (size_t) rampLength - 1; i < gains.size(); ++i)
        ASSERT_NEAR (gains[i], after, after * 1.0e-6f) << "sample " << i;

    // Status 1 for every block that starts inside the ramp and for the first one after it; then 2.
    for (size_t b = 0; b < statuses.size(); ++b)
    {
        // Worked: block 172 starts at 88064, inside the ramp. Block 173, starting at 88576, still
        // reports 1 because the block before it started inside the ramp, and block 174 is the
        // first to report locked.
        const auto blockStart = (int) b * 512;
        const auto previousStartedAfterRamp = b > 0 && blockStart - 512 >= rampLength;
        EXPECT_EQ (statuses[b], previousStartedAfterRamp ? statusLocked : statusCalibrating) << "block " << b;
    }
}

TEST (AutogainTest, ARecalibrationDuringARampStartsAgainFromTheLastLockedGain)
{
    // The default rate is 48000, so the ramps here last 96000 samples.
    AutogainRig rig;
    const auto circuitGain = measureCircuitGain (ProcessorFixture::defaultRate, {});
    const auto locked = compensationFor (circuitGain);
    const auto target = compensationFor (circuitGain * 1.5f);
    const auto expectedLog = calibrationLine (circuitGain * 1.5f);

    rig.block();
    rig.plug (2, 5);
    // Counting the block taken after the loop, 91 blocks (46592 samples) run into the ramp, a
    // little under half of it.
    for (int b = 0; b < 90; ++b)
        rig.block();

    const auto midRamp = rig.block().back();
    // The mid-ramp gain must sit clearly away from the locked one, or the check below could not
    // tell the two starting points apart.
    ASSERT_GT (std::abs (midRamp - locked), 0.05f);

    rig.withAutogain.processor.requestAutogainRecalibration();

    StderrCapture log;
    const auto gains = rig.block();
    EXPECT_EQ (log.finish(), expectedLog);
    EXPECT_EQ (statusOf (rig.withAutogain), statusCalibrating);
    // The new ramp starts from the last locked gain, not from the mid-ramp value; the cable is
    // still plugged, so the target keeps the 1.5 factor.
    EXPECT_NEAR (gains.front(), locked + (target - locked) / 96000.0f, 1.0e-6f);
}

TEST (AutogainTest, SwitchingOffRampsToUnityAndSwitchingOnAppliesTheCompensationAtOnce)
{
    AutogainRig rig;
    const auto rampLength = 96000; // floor (2 x 48000)
    const auto compensation = compensationFor (measureCircuitGain (ProcessorFixture::defaultRate, {}));
    // The compensation must differ from 1 by more than 0.1, or a ramp to unity would be too small
    // to see.
    ASSERT_GT (std::abs (compensation - 1.0f), 0.1f);

    rig.block();
    // Only the autogain processor is switched off; the twin was off from the start, so the ratio
    // shows the ramp to unity.
    rig.withAutogain.setParameter ("autogain", 0.0f);

    std::vector<float> gains;
    while ((int) gains.size() < rampLength + 512)
    {
        const auto block = rig.block();
        gains.insert (gains.end(), block.begin(), block.end());
        ASSERT_EQ (statusOf (rig.withAutogain), statusOff);
    }

    const auto step = (1.0f - compensation) / (float) rampLength;
    EXPECT_NEAR (gains.front(), compensation + step, 1.0e-6f);
    // Sample 47999 is 48000 steps in, halfway between the compensation and 1.
    EXPECT_NEAR (gains[(size_t) rampLength / 2 - 1], (compensation + 1.0f) / 2.0f, 2.0e-3f);
    for (size_t i = (size_t) rampLength - 1; i < gains.size(); ++i)
        ASSERT_EQ (gains[i], 1.0f) << "sample " << i;

    // Back on after the ramp, then again in the middle of the next off ramp: no ramp either time.
    for (int offBlocks : { 0, 40 })
    {
        SCOPED_TRACE ("blocks off before switching on: " + std::to_string (offBlocks));
        rig.withAutogain.setParameter ("autogain", 0.0f);
        for (int b = 0; b < offBlocks; ++b)
            rig.block();

        rig.withAutogain.setParameter ("autogain", 1.0f);

        StderrCapture log;
        const auto on = rig.block();
        EXPECT_EQ (log.finish(), "");
        EXPECT_EQ (statusOf (rig.withAutogain), statusLocked);
        for (size_t i = 0; i < on.size(); ++i)
            ASSERT_NEAR (on[i], compensation, compensation * 1.0e-6f) << "sample " << i;
    }
}

TEST (AutogainTest, RecalibrationScalesTheGainByTheCableCountUpToFour)
{
    const Configure hot = [] (ProcessorFixture& fx) {
        fx.setParameter ("preamp_gain", 11.0f);
        fx.setParameter ("mod_gain_boost", 2.0f);
        fx.setParameter ("master_volume", 11.0f);
    };

    struct Case { const char* name; Configure configure; std::vector<std::pair<int, int>> cables; float factor; };
    // The factor is 1 plus 0.5 per cable up to 4: two cables give 2, and six or eight give 4.
    const std::vector<Case> cases {
        { "one cable", {}, { { 2, 5 } }, 1.5f },
        { "two cables", {}, { { 2, 5 }, { 9, 3 } }, 2.0f },
        { "six cables", {}, { { 0, 1 }, { 0, 2 }, { 0, 3 }, { 0, 4 }, { 0, 5 }, { 0, 6 } }, 4.0f },
        { "eight cables, capped", {}, { { 0, 1 }, { 0, 2 }, { 0, 3 }, { 0, 4 }, { 0, 5 }, { 0, 6 }, { 0, 7 }, { 0, 8 } }, 4.0f },
        { "hot amp, eight cables: -20 dB floor", hot, { { 0, 1 }, { 0, 2 }, { 0, 3 }, { 0, 4 }, { 0, 5 }, { 0, 6 }, { 0, 7 }, { 0, 8 } }, 4.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorFixture fx;
        if (c.configure)
            c.configure (fx);

        // The first block locks; plugging the cables afterwards makes the second block
        // recalibrate, with a routing hash line printed first.
        auto first = fx.makeBuffer (64);
        fx.process (first);

        for (auto [source, destination] : c.cables)
            fx.setCable (source, destination, true);

        StderrCapture log;
        auto second = fx.makeBuffer (64);
        fx.process (second);
        const auto text = log.finish();

        // The expected gain is the gain measured without cables times the routing factor.
        const auto circuitGain = measureCircuitGain (ProcessorFixture::defaultRate, c.configure) * c.factor;
        // Skips the routing hash line and keeps the calibration line after it.
        const auto calibration = text.substr (text.find ('\n') + 1);
        EXPECT_EQ (calibration, calibrationLine (circuitGain));

        if (c.configure)
        {
            // The hot settings times 4 put the compensation at the 0.1 floor, printed as -20.0dB.
            EXPECT_NE (calibration.find ("compensation=-20.0dB\n"), std::string::npos) << calibration;
        }
    }
}

TEST (AutogainTest, SwitchingOnWithCablesPluggedIgnoresTheRoutingFactor)
{
    AutogainRig rig;
    // Autogain goes off before the cables are plugged, so the switch-on below finds them already
    // in place.
    rig.withAutogain.setParameter ("autogain", 0.0f);
    rig.plug (2, 5);
    rig.plug (9, 3);
    rig.block();

    rig.withAutogain.setParameter ("autogain", 1.0f);
    // The expected compensation is the cable-free one: switching on applies it without the routing
    // factor and logs nothing.
    const auto expected = compensationFor (measureCircuitGain (ProcessorFixture::defaultRate, {}));

    StderrCapture log;
    for (int b = 0; b < 3; ++b)
    {
        const auto gains = rig.block();
        EXPECT_EQ (statusOf (rig.withAutogain), statusLocked);
        for (size_t i = 0; i < gains.size(); ++i)
            ASSERT_NEAR (gains[i], expected, expected * 1.0e-6f) << "block " << b << " sample " << i;
    }
    EXPECT_EQ (log.finish(), "");
}

TEST (AutogainTest, RecalibrationRequestFromAPresetLoad)
{
    const auto circuitGain = measureCircuitGain (ProcessorFixture::defaultRate, {});

    // While on, the request recalibrates in the next block; while off, the preset's switch-on overtakes it.
    for (auto wasOn : { true, false })
    {
        SCOPED_TRACE (wasOn ? "autogain on" : "autogain off");
        ProcessorFixture fx;
        fx.setParameter ("autogain", wasOn ? 1.0f : 0.0f);

        auto first = fx.makeBuffer (256);
        fx.process (first);

        fx.setParameter ("autogain", 1.0f);
        fx.processor.requestAutogainRecalibration();

        StderrCapture log;
        auto second = fx.makeBuffer (256);
        fx.process (second);
        const auto text = log.finish();

        EXPECT_EQ (statusOf (fx), wasOn ? statusCalibrating : statusLocked);
        EXPECT_EQ (text, wasOn ? calibrationLine (circuitGain) : std::string());
    }
}

TEST (AutogainTest, ZeroLengthBlockStillRecalibrates)
{
    // Cable 2 to 5, plugged after a locked block, gives the hash line for 868 and a calibration
    // with the 1.5 factor.
    const auto expectedLog = "AUTOGAIN: Routing hash changed! current=868 last=0\n"
                             + calibrationLine (measureCircuitGain (ProcessorFixture::defaultRate, {}) * 1.5f);
    ProcessorFixture fx;
    auto first = fx.makeBuffer (128);
    fx.process (first);

    fx.setCable (2, 5, true);

    StderrCapture log;
    // A zero-sample buffer still runs the recalibration and starts the ramp, with no samples yet
    // to apply it to.
    auto empty = fx.makeBuffer (0);
    fx.process (empty);

    EXPECT_EQ (log.finish(), expectedLog);
    EXPECT_EQ (statusOf (fx), statusCalibrating);
}

TEST (AutogainTest, SilentAmplifierCountsAsUnityGain)
{
    // Inaudible while silent, but the ramp after turning the master up starts from that unity gain.
    AutogainRig rig (ProcessorFixture::defaultRate, [] (ProcessorFixture& fx) { fx.setParameter ("master_volume", 0.0f); });
    rig.block(); // silent: no ratio to look at yet
    ASSERT_EQ (statusOf (rig.withAutogain), statusLocked);

    // Master 3 is the default, so the target is the one measured with default settings.
    rig.apply ([] (ProcessorFixture& fx) { fx.setParameter ("master_volume", 3.0f); });
    const auto target = compensationFor (measureCircuitGain (ProcessorFixture::defaultRate, {}));

    const auto expectedLog = calibrationLine (measureCircuitGain (ProcessorFixture::defaultRate, {}));

    StderrCapture log;
    const auto gains = rig.block();
    EXPECT_EQ (log.finish(), expectedLog);
    EXPECT_EQ (statusOf (rig.withAutogain), statusCalibrating);
    // The ramp begins at unity, the gain the silent calibration counted, and moves one step
    // towards the target.
    EXPECT_NEAR (gains.front(), 1.0f + (target - 1.0f) / 96000.0f, 1.0e-6f);
}

//==============================================================================
TEST (AutogainTest, LogNumbersMatchJuceStringDecimals)
{
    // The log lines are formatted with printf on the audio thread; the text must be the one
    // juce::String (double, places) gives, rounding ties included.
    const auto same = [] (double value, int places) {
        char text[64];
        std::snprintf (text, sizeof (text), places == 2 ? "%.2f" : "%.1f", value);
        return juce::String (value, places) == juce::String (text);
    };

    // Ties and near-ties such as 2.675 and 1.005, negative values that round to zero, and the ±20
    // limits.
    for (double v : { 0.125, 0.375, 2.675, 1.005, 0.005, -0.005, -12.05, -12.25, 12.35, 0.0, -0.0, -0.04,
                      99.995, 399.999, 1.0e-9, -19.95, 20.0, -20.0, 0.45, 0.55 })
    {
        EXPECT_TRUE (same (v, 2)) << v;
        EXPECT_TRUE (same (v, 1)) << v;
    }

    // Every gain and decibel value the lines can carry, as the floats they come from.
    for (int i = 0; i <= 400000; ++i)
    {
        // Gains run from 0 to 400 in steps of 0.001 and decibels from -20 to +20 in steps of
        // 0.0001, each formed as a float product before widening to double.
        const auto gain = (double) (0.001f * (float) i);
        const auto decibels = (double) (-20.0f + 0.0001f * (float) i);
        ASSERT_TRUE (same (gain, 2)) << gain;
        ASSERT_TRUE (same (decibels, 1)) << decibels;
    }
}

//==============================================================================
TEST (AutogainTest, ProcessBlockAllocatesNothingWhileRecalibratingAndLogging)
{
    ProcessorFixture fx;
    StderrCapture log;

    struct Step { const char* name; std::function<void()> before; int numSamples; };
    // Each step's setup runs outside the count, so only processBlock is counted. The steps
    // recalibrate by knob, by request, by cable, at switch-on, at 8X oversampling, and with
    // zero-length and over-long blocks.
    const std::vector<Step> steps {
        { "switch-on calibration", [] {}, 512 },
        { "knob moved while locked", [&] { fx.setParameter ("preamp_gain", 8.0f); }, 512 },
        { "ramping", [] {}, 512 },
        { "preset request during the ramp", [&] { fx.processor.requestAutogainRecalibration(); }, 512 },
        { "switched off", [&] { fx.setParameter ("autogain", 0.0f); }, 512 },
        { "switched on with a loop plugged", [&] { fx.setCable (2, 5, true); fx.setCable (5, 2, true); fx.setParameter ("autogain", 1.0f); }, 512 },
        { "cable plugged while locked, oversampled 8X", [&] { fx.setCable (10, 3, true); fx.setParameter ("oversampling", 3.0f); }, 8192 },
        { "preset request in a zero-length block", [&] { fx.processor.requestAutogainRecalibration(); }, 0 },
        { "preset request in a block longer than the taps", [&] { fx.setCable (1, 7, true); fx.processor.requestAutogainRecalibration(); }, VoltbloomAudioProcessor::maxBlockSize + 1 },
    };

    for (const auto& step : steps)
    {
        step.before();
        auto buffer = fx.makeInput (step.numSamples, [] (int i) { return 0.5f * std::sin ((float) i * 0.03f); });

        // The count covers only the process call, so building the buffer is not counted.
        ScopedAllocationCount count;
        fx.process (buffer);
        EXPECT_EQ (count.finish(), 0u) << step.name;
    }

    // The counted blocks really did log: one hash line and five calibrations.
    const auto text = log.finish();
    // Counts matches, resuming one character past each one found.
    const auto occurrences = [&text] (const std::string& what) {
        int found = 0;
        for (auto at = text.find (what); at != std::string::npos; at = text.find (what, at + 1))
            ++found;
        return found;
    };
    EXPECT_EQ (occurrences ("AUTOGAIN: Routing hash changed! current="), 1) << text;
    EXPECT_EQ (occurrences ("AUTOGAIN: Synthetic calibration - circuitGain="), 5) << text;
}
