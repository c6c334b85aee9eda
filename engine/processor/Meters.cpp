// Meters, spectrum collection and the power-supply readouts of the processor.
#include "VoltbloomAudioProcessor.h"

#include "LevelMeter.h"

namespace
{
    // Mains voltages chosen by the variac index: index 0 is 90 V, index 4 is 120 V.
    constexpr std::array<int, 5> acVoltages { 90, 100, 110, 115, 120 };

    // Two separate relaxed stores: a reader can catch the RMS of one block together with the peak
    // of the previous one.
    void publish (LevelMeter::Reading reading, std::atomic<float>& rmsDb, std::atomic<float>& peakDb)
    {
        rmsDb.store (reading.rmsDb, std::memory_order_relaxed);
        peakDb.store (reading.peakDb, std::memory_order_relaxed);
    }
}

//==============================================================================
void VoltbloomAudioProcessor::updateInputMeter (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    publish (LevelMeter::measure (buffer, numSamples, inputPeakHold), inputRmsDb, inputPeakDb);
}

void VoltbloomAudioProcessor::updateOutputMeter (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    publish (LevelMeter::measure (buffer, numSamples, outputPeakHold), outputRmsDb, outputPeakDb);

    // Collection runs only with the spectrum switch above its midpoint; an empty or channel-less
    // buffer adds nothing.
    if (raw[ParameterTable::spectrumViz] <= 0.5f || numSamples < 1 || buffer.getNumChannels() < 1)
        return;

    // Channel 0 in runs up to the end of the analysis window; each full window is analysed at once.
    const auto* data = buffer.getReadPointer (0);
    // Example, with fifoIndex 100 short of fftSize and a 512-sample block: 100 samples fill the
    // window, it is analysed, and the other 412 start the next window at index 0.
    for (int i = 0; i < numSamples;)
    {
        const auto count = juce::jmin (numSamples - i, fftSize - fifoIndex);
        std::copy_n (data + i, count, fftData.begin() + fifoIndex);
        fifoIndex += count;
        i += count;

        if (fifoIndex == fftSize)
        {
            fifoIndex = 0;
            computeSpectrumBands();
        }
    }
}

void VoltbloomAudioProcessor::computeSpectrumBands()
{
    SpectrumBands::compute (fftData, spectrumWindow, spectrumFFT, currentSampleRate, spectrumBands);
}

void VoltbloomAudioProcessor::updateReadouts()
{
    const auto index = juce::jlimit (0, (int) acVoltages.size() - 1, (int) raw[ParameterTable::variacVoltage]);
    const auto volts = acVoltages[(size_t) index];

    acVoltage.store (volts, std::memory_order_relaxed);
    // Scales linearly, so 120 V gives 480 and 90 V gives 360.
    plateVoltage.store ((int) (((float) volts / 120.0f) * 480.0f), std::memory_order_relaxed);
    // biasAdjust 50 gives 50/100*15+25 = 32.5, cut to 32; 100 gives 40.
    biasCurrent.store ((int) ((raw[ParameterTable::biasAdjust] / 100.0f) * 15.0f + 25.0f), std::memory_order_relaxed);
}
