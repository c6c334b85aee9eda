/*
 * Feeds the level meters, the spectrum analyser and the amplifier readouts, all published as
 * relaxed atomics for a reader elsewhere. Input and output meters share one measurement routine,
 * each with its own held peak. The output meter also streams channel 0 into a FIFO of fftSize
 * samples; each full FIFO is windowed, transformed and reduced to one dB level per third-octave
 * centre frequency.
 */
#include "VoltbloomAudioProcessor.h"

namespace
{
    constexpr float meterFloorDb = -60.0f;
    // After 1000 quieter blocks a held peak is down to about 0.61 of itself (about -4.3 dB).
    constexpr float peakDecayPerBlock = 0.9995f;
    // 2^(1/6): the 1000 Hz band spans about 891 to 1122 Hz.
    constexpr float bandEdgeFactor = 1.122462f; // a sixth of an octave
    constexpr int nyquistBin = VoltbloomAudioProcessor::fftSize / 2;

    constexpr std::array<float, VoltbloomAudioProcessor::numSpectrumBands> centerFreqs {
        20.0f, 25.0f, 31.5f, 40.0f, 50.0f, 63.0f, 80.0f, 100.0f, 125.0f, 160.0f, 200.0f,
        250.0f, 315.0f, 400.0f, 500.0f, 630.0f, 800.0f, 1000.0f, 1250.0f, 1600.0f, 2000.0f,
        2500.0f, 3150.0f, 4000.0f, 5000.0f, 6300.0f, 8000.0f, 10000.0f, 12500.0f, 16000.0f, 20000.0f
    };

    constexpr std::array<int, 5> acVoltages { 90, 100, 110, 115, 120 };

    /** Not-a-number (the RMS of an empty block) reads as the floor too. */
    float toMeterDb (float linear)
    {
        // Zero, negative and NaN all fail the test and read as -60 dB.
        if (! (linear > 0.0f))
            return meterFloorDb;

        return juce::jmax (20.0f * std::log10 (linear), meterFloorDb);
    }

    /** RMS (in dB) of channels 0 and 1, and the block's peak, and the held peak moved on by one block. */
    void measureBlock (const juce::AudioBuffer<float>& buffer, int numSamples,
                       std::atomic<float>& rmsDb, std::atomic<float>& peakDb, float& peakHold)
    {
        const auto channels = juce::jmin (2, buffer.getNumChannels());
        double sum = 0.0;
        float peak = 0.0f;

        for (int channel = 0; channel < channels; ++channel)
        {
            const auto* data = buffer.getReadPointer (channel);
            for (int i = 0; i < numSamples; ++i)
            {
                sum += (double) data[i] * (double) data[i];
                peak = juce::jmax (peak, std::abs (data[i]));
            }
        }

        // With no channels or no samples this is 0/0, which toMeterDb turns into the floor.
        const auto rms = (float) std::sqrt (sum / (double) (channels * numSamples));

        // A new peak replaces the hold at once; otherwise the hold decays by one step per block.
        if (peak > peakHold)
            peakHold = peak;
        else
            peakHold *= peakDecayPerBlock;

        rmsDb.store (toMeterDb (rms), std::memory_order_relaxed);
        peakDb.store (toMeterDb (peakHold), std::memory_order_relaxed);
    }
}

//==============================================================================
void VoltbloomAudioProcessor::updateInputMeter (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    measureBlock (buffer, numSamples, inputRmsDb, inputPeakDb, inputPeakHold);
}

void VoltbloomAudioProcessor::updateOutputMeter (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    measureBlock (buffer, numSamples, outputRmsDb, outputPeakDb, outputPeakHold);

    // With the analyser off the FIFO stops filling and the bands keep their last values.
    if (raw[ParameterTable::spectrumViz] <= 0.5f || numSamples < 1 || buffer.getNumChannels() < 1)
        return;

    const auto* data = buffer.getReadPointer (0);
    for (int i = 0; i < numSamples; ++i)
    {
        fftData[(size_t) fifoIndex] = data[i];

        if (++fifoIndex == fftSize)
        {
            fifoIndex = 0;
            computeSpectrumBands();
        }
    }
}

void VoltbloomAudioProcessor::computeSpectrumBands()
{
    for (int i = 0; i < fftSize; ++i)
        fftData[(size_t) i] *= spectrumWindow[(size_t) i];

    spectrumFFT.performRealOnlyForwardTransform (fftData.data(), false);

    // Bin i's magnitude into slot i; reading slots 2i and 2i + 1 stays ahead of the writes.
    for (int i = 0; i < fftSize; ++i)
        fftData[(size_t) i] = std::sqrt (fftData[(size_t) (2 * i)] * fftData[(size_t) (2 * i)]
                                         + fftData[(size_t) (2 * i + 1)] * fftData[(size_t) (2 * i + 1)]);

    // Clears the upper half that the transform filled.
    std::fill (fftData.begin() + fftSize, fftData.end(), 0.0f);

    // At 48 kHz each bin is 23.4375 Hz wide, so the 1000 Hz band covers bins 38 to 46.
    const auto binWidth = (float) currentSampleRate * 0.5f * (1.0f / 1024.0f);
    constexpr auto binScale = 1.0f / 1024.0f;

    for (int band = 0; band < numSpectrumBands; ++band)
    {
        const auto fc = centerFreqs[(size_t) band];
        auto lo = (int) ((fc / bandEdgeFactor) / binWidth);
        auto hi = (int) ((fc * bandEdgeFactor) / binWidth);

        // At low sample rates the top bands start at or above Nyquist: there is nothing to show.
        if (lo >= nyquistBin)
        {
            spectrumBands[(size_t) band].store (meterFloorDb, std::memory_order_relaxed);
            continue;
        }

        // Bin 0 (DC) is skipped.
        lo = juce::jmax (lo, 1);
        hi = juce::jmin (hi, nyquistBin);
        if (hi <= lo)
            hi = lo + 1;

        float sum = 0.0f;
        for (int k = lo; k < hi; ++k)
            sum += fftData[(size_t) k] * binScale;

        // The mean scaled magnitude of the band's bins, doubled.
        const auto level = 2.0f * (sum / (float) (hi - lo));
        spectrumBands[(size_t) band].store (level > 0.0f ? juce::jmax (20.0f * std::log10 (level), meterFloorDb)
                                                         : meterFloorDb,
                                            std::memory_order_relaxed);
    }
}

void VoltbloomAudioProcessor::updateReadouts()
{
    // The variac choice index maps to 90–120 V; 120 V reads as a plate voltage of 480 and 90 V as
    // 360.
    const auto index = juce::jlimit (0, (int) acVoltages.size() - 1, (int) raw[ParameterTable::variacVoltage]);
    const auto volts = acVoltages[(size_t) index];

    acVoltage.store (volts, std::memory_order_relaxed);
    plateVoltage.store ((int) (((float) volts / 120.0f) * 480.0f), std::memory_order_relaxed);
    // Bias 0 to 100 maps to 25 to 40, truncated: the default of 50 shows 32.
    biasCurrent.store ((int) ((raw[ParameterTable::biasAdjust] / 100.0f) * 15.0f + 25.0f), std::memory_order_relaxed);
}
