/*
 * Checks the processor's level meters, its third-octave spectrum and its front-panel readouts,
 * both through processBlock and by calling updateOutputMeter directly. The fixture turns autogain
 * off and sets parameters by their plain values. It either plays mono blocks through processBlock
 * or hands stereo blocks straight to the output meter, keeping a running sample index so a signal
 * continues across calls. The tests expect the spectrum to publish its 31 bands only once 2048
 * samples have been collected, with every band at -60 until then.
 */
#include <gtest/gtest.h>

#include "VoltbloomAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
    // Centres of the 31 third-octave bands, indexed as spectrumBands are. A band's lower edge is
    // its centre divided by 1.122462, the sixth root of two, e.g. 4000 / 1.122462 ≈ 3564 Hz.
    constexpr float centreFrequencies[] { 20.0f, 25.0f, 31.5f, 40.0f, 50.0f, 63.0f, 80.0f, 100.0f, 125.0f, 160.0f,
                                          200.0f, 250.0f, 315.0f, 400.0f, 500.0f, 630.0f, 800.0f, 1000.0f, 1250.0f,
                                          1600.0f, 2000.0f, 2500.0f, 3150.0f, 4000.0f, 5000.0f, 6300.0f, 8000.0f,
                                          10000.0f, 12500.0f, 16000.0f, 20000.0f };

    // Called only with positive values; zero would give minus infinity.
    double decibels (double linear) { return 20.0 * std::log10 (linear); }

    class MetersTest : public ::testing::Test
    {
    protected:
        void SetUp() override { setParameter ("autogain", 0.0f); }

        void prepare (double rate, int block = 512)
        {
            processor.setRateAndBufferSizeDetails (rate, block);
            processor.prepareToPlay (rate, block);
        }

        void setParameter (const char* id, float plainValue)
        {
            auto* parameter = processor.parameters.getParameter (id);
            ASSERT_NE (parameter, nullptr);
            // The plain value is first mapped into the parameter's 0 to 1 range, so callers can
            // write, for example, a trim of 6 dB directly.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        }

        /** One block through processBlock, its mono input made by the given function. */
        void play (int numSamples, const std::function<float (int)>& input)
        {
            // Sized for the wider bus layout; only channel 0 gets the input.
            juce::AudioBuffer<float> buffer (juce::jmax (processor.getTotalNumInputChannels(),
                                                         processor.getTotalNumOutputChannels()),
                                             numSamples);
            buffer.clear();
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (0, i, input (i));

            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
        }

        /** A stereo block handed straight to the output meter (and so to the spectrum). */
        void meterOutput (int numSamples, const std::function<float (int)>& left,
                          const std::function<float (int)>& right)
        {
            juce::AudioBuffer<float> buffer (4, numSamples);
            buffer.clear();
            for (int i = 0; i < numSamples; ++i)
            {
                // Samples are indexed from sampleCounter, so a sine keeps its phase across calls.
                buffer.setSample (0, i, left (sampleCounter + i));
                buffer.setSample (1, i, right (sampleCounter + i));
                buffer.setSample (2, i, 10.0f); // a node bus: never measured
            }
            sampleCounter += numSamples;
            processor.updateOutputMeter (buffer, numSamples);
        }

        std::vector<float> bands() const
        {
            std::vector<float> result;
            for (const auto& band : processor.spectrumBands)
                result.push_back (band.load());
            return result;
        }

        int loudestBand() const
        {
            const auto levels = bands();
            // Index of the loudest band; on a tie, max_element keeps the lowest index.
            return (int) std::distance (levels.begin(), std::max_element (levels.begin(), levels.end()));
        }

        VoltbloomAudioProcessor processor;
        int sampleCounter = 0;
    };
}

TEST_F (MetersTest, InputMeterFollowsBlocksAndHoldsItsPeak)
{
    prepare (48000.0);

    struct Step
    {
        const char* what;
        int numSamples;
        float level;
        double rmsDb;
        double peakDb;
    };

    // The expected held peak in dB after the hold has decayed the given number of times by 0.9995
    // per block, e.g. held (2.0, 4) ≈ 6.021 - 0.017 = 6.003 dB.
    const auto held = [] (double peak, int decays) { return decibels (peak * std::pow (0.9995, decays)); };
    // Each row is one block at a constant level, so its RMS equals that level. The rows run in
    // order, and each expected peak depends on the hold left by the rows before it.
    const Step steps[] {
        { "silence from the start", 512, 0.0f, -60.0, -60.0 },
        { "full scale", 512, 1.0f, 0.0, 0.0 },
        { "half scale decays the hold", 512, 0.5f, decibels (0.5), held (1.0, 1) },
        { "twice full scale has no ceiling", 512, 2.0f, decibels (2.0), decibels (2.0) },
        { "a tie with the hold decays it", 512, 2.0f, decibels (2.0), held (2.0, 1) },
        { "silence", 512, 0.0f, -60.0, held (2.0, 2) },
        { "an empty block still decays", 0, 0.0f, -60.0, held (2.0, 3) },
        { "very quiet reads the floor", 512, 1.0e-5f, -60.0, held (2.0, 4) },
    };

    // The rows set out the rules: a block peak strictly above the hold replaces it, while a tie, a
    // lower peak or an empty block decays it once. RMS reads no lower than -60 dB, as the 1e-5
    // (-100 dB) row shows.
    for (const auto& step : steps)
    {
        play (step.numSamples, [&] (int) { return step.level; });
        EXPECT_NEAR (processor.inputRmsDb.load(), step.rmsDb, 1.0e-3) << step.what;
        EXPECT_NEAR (processor.inputPeakDb.load(), step.peakDb, 1.0e-3) << step.what;
    }

    // The input meter sees the signal after the input trim.
    setParameter ("input_trim", 6.0f);
    play (512, [] (int) { return 1.0f; });
    EXPECT_NEAR (processor.inputRmsDb.load(), 6.0, 1.0e-3);
}

TEST_F (MetersTest, OutputMeterAveragesChannelsZeroAndOneOnly)
{
    prepare (48000.0);

    // With left at 1 and right at 0, RMS is taken over both channels' 512 samples together: the
    // mean square is 0.5, so it reads -3.01 dB. The peak is the larger channel's 0 dB.
    meterOutput (256, [] (int) { return 1.0f; }, [] (int) { return 0.0f; });
    EXPECT_NEAR (processor.outputRmsDb.load(), decibels (std::sqrt (0.5)), 1.0e-3);
    EXPECT_NEAR (processor.outputPeakDb.load(), 0.0, 1.0e-4);

    // sampleCounter is 256 by now, so the spike lands at 263 % 256 = 7 in this block. One sample
    // of 1.5 among 512 gives an RMS of 1.5 / √512 ≈ 0.066, about -23.6 dB. The new peak of 3.52 dB
    // beats the decayed hold.
    meterOutput (256, [] (int) { return 0.0f; }, [] (int i) { return i % 256 == 7 ? -1.5f : 0.0f; });
    EXPECT_NEAR (processor.outputPeakDb.load(), decibels (1.5), 1.0e-3);
    EXPECT_NEAR (processor.outputRmsDb.load(), decibels (1.5 / std::sqrt (512.0)), 1.0e-3);
}

TEST_F (MetersTest, SpectrumWaitsForTwoThousandFortyEightSamples)
{
    prepare (44100.0);
    const auto sine = [] (int i) { return 0.5f * std::sin (juce::MathConstants<float>::twoPi * 1000.0f * (float) i / 44100.0f); };

    // 2047 samples fall one short of a frame, so every band still reads the -60 floor.
    meterOutput (2047, sine, sine);
    for (auto level : bands())
        EXPECT_EQ (level, -60.0f);

    // The 2048th sample completes the frame, and the 1 kHz sine lands in band 17.
    meterOutput (1, sine, sine);
    EXPECT_EQ (loudestBand(), 17);
    EXPECT_GT (bands()[17], -30.0f);
}

TEST_F (MetersTest, SineLandsInItsThirdOctaveBand)
{
    struct Case
    {
        double rate;
        float frequency;
        int band;
    };

    // E.g. 19 kHz at 48 kHz lies above band 30's lower edge of 20000 / 1.122462 ≈ 17818 Hz, so it
    // lands in the top band.
    const Case cases[] {
        { 44100.0, 250.0f, 11 }, { 44100.0, 1000.0f, 17 }, { 44100.0, 3150.0f, 22 }, { 44100.0, 16000.0f, 29 },
        { 48000.0, 1000.0f, 17 }, { 48000.0, 8000.0f, 26 }, { 48000.0, 19000.0f, 30 },
    };

    for (const auto& c : cases)
    {
        // A new processor for each case, so no collected samples or levels carry over;
        // prepareToPlay sets the rate the bands are placed by.
        VoltbloomAudioProcessor fresh;
        fresh.prepareToPlay (c.rate, 512);

        // Exactly one 2048-sample frame, so the single call yields one analysis.
        juce::AudioBuffer<float> buffer (2, 2048);
        for (int i = 0; i < 2048; ++i)
            for (int channel = 0; channel < 2; ++channel)
                buffer.setSample (channel, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * c.frequency * (float) i / (float) c.rate));
        fresh.updateOutputMeter (buffer, 2048);

        std::vector<float> levels;
        for (const auto& band : fresh.spectrumBands)
            levels.push_back (band.load());
        const auto loudest = (int) std::distance (levels.begin(), std::max_element (levels.begin(), levels.end()));

        EXPECT_EQ (loudest, c.band) << c.frequency << " Hz at " << c.rate;
        EXPECT_GT (levels[(size_t) c.band], -45.0f) << c.frequency << " Hz at " << c.rate;
        // Two octaves away there is only window leakage.
        EXPECT_LE (levels[(size_t) (c.band - 6)], std::max (-60.0f, levels[(size_t) c.band] - 30.0f))
            << c.frequency << " Hz at " << c.rate;
    }
}

TEST_F (MetersTest, BandsAboveNyquistShowNothingAtLowRates)
{
    // Two rates whose Nyquist frequency cuts through the upper bands.
    for (const auto rate : { 22050.0, 8000.0 })
    {
        VoltbloomAudioProcessor fresh;
        fresh.prepareToPlay (rate, 512);

        juce::Random random (42);
        juce::AudioBuffer<float> buffer (2, 2048);
        for (int i = 0; i < 2048; ++i)
            buffer.setSample (0, i, random.nextFloat() - 0.5f);
        fresh.updateOutputMeter (buffer, 2048);

        for (int band = 20; band < 31; ++band)
        {
            const auto level = fresh.spectrumBands[(size_t) band].load();
            // A band whose lower edge sits at or above Nyquist can hold no energy and must read
            // exactly -60. E.g. at 8 kHz, band 23 (lower edge ≈ 3564 Hz) must show noise, while
            // band 24 (≈ 4454 Hz) stays at the floor.
            if (centreFrequencies[band] / 1.122462f >= (float) rate / 2.0f)
                EXPECT_EQ (level, -60.0f) << centreFrequencies[band] << " Hz at " << rate;
            else
                EXPECT_GT (level, -50.0f) << centreFrequencies[band] << " Hz at " << rate;
        }
    }
}

TEST_F (MetersTest, SpectrumCollectsOnlyWhileSwitchedOnAndResumesWhereItStopped)
{
    prepare (48000.0);
    const auto tone = [] (int i) { return 0.3f * std::sin ((float) i * 0.13f); };
    // True when every band still reads exactly -60.
    const auto allAtFloor = [this] {
        const auto levels = bands();
        return std::all_of (levels.begin(), levels.end(), [] (float level) { return level == -60.0f; });
    };

    setParameter ("spectrum_viz", 0.0f);
    // 4096 samples played while the spectrum is switched off leave the bands untouched.
    play (4096, tone);
    EXPECT_TRUE (allAtFloor());

    setParameter ("spectrum_viz", 1.0f);
    // 1000 + 1047 = 2047 samples are collected while switched on. The 5000 played while off in
    // between are not collected, and the frame resumes where it stopped instead of starting over.
    play (1000, tone);
    setParameter ("spectrum_viz", 0.0f);
    play (5000, tone);
    setParameter ("spectrum_viz", 1.0f);
    play (1047, tone);
    EXPECT_TRUE (allAtFloor());

    // Sample 2048 completes the frame.
    play (1, tone);
    EXPECT_FALSE (allAtFloor());

    // Switched off, the bands keep their last analysis.
    const auto last = bands();
    setParameter ("spectrum_viz", 0.0f);
    play (4096, [] (int) { return 0.0f; });
    EXPECT_EQ (bands(), last);
}

TEST_F (MetersTest, ReadoutsFollowVariacAndBias)
{
    prepare (48000.0);

    // Rows of variac index, AC volts and plate volts; the plate reading is four times the AC
    // reading in every row.
    const int expected[][3] { { 0, 90, 360 }, { 1, 100, 400 }, { 2, 110, 440 }, { 3, 115, 460 }, { 4, 120, 480 } };
    for (const auto& row : expected)
    {
        setParameter ("variac_voltage", (float) row[0]);
        // A short silent block gives the processor a chance to publish the readouts.
        play (64, [] (int) { return 0.0f; });
        EXPECT_EQ (processor.acVoltage.load(), row[1]) << "variac index " << row[0];
        EXPECT_EQ (processor.plateVoltage.load(), row[2]) << "variac index " << row[0];
    }

    // Bias setting to bias current; the rows fit 25 + 0.15 × bias rounded down, e.g. 50 gives 32.5
    // and reads 32.
    const int bias[][2] { { 0, 25 }, { 50, 32 }, { 99, 39 }, { 100, 40 } };
    for (const auto& row : bias)
    {
        setParameter ("bias_adjust", (float) row[0]);
        play (64, [] (int) { return 0.0f; });
        EXPECT_EQ (processor.biasCurrent.load(), row[1]) << "bias " << row[0];
    }

    // A bypassed block publishes nothing.
    setParameter ("bypass", 1.0f);
    setParameter ("variac_voltage", 0.0f);
    setParameter ("bias_adjust", 0.0f);
    // With bypass on, the readouts keep the values of index 4 and bias 100 from the last processed
    // block. The input meter stays at the -60 of the silent block before it, even with full-scale
    // input.
    play (64, [] (int) { return 1.0f; });
    EXPECT_EQ (processor.acVoltage.load(), 120);
    EXPECT_EQ (processor.biasCurrent.load(), 40);
    EXPECT_NEAR (processor.inputRmsDb.load(), -60.0, 1.0e-6);
}
