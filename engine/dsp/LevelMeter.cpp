/*
 * Pools channels 0 and 1 into one RMS and one peak per block, then moves a caller-held peak and
 * converts both to dB.
 */
#include "LevelMeter.h"

#include <cmath>

namespace
{
    constexpr float peakDecayPerBlock = 0.9995f;
}

float LevelMeter::toDb (float linear) noexcept
{
    if (! (linear > 0.0f))
        return floorDb;

    return juce::jmax (20.0f * std::log10 (linear), floorDb);
}

LevelMeter::Reading LevelMeter::measure (const juce::AudioBuffer<float>& buffer, int numSamples, float& peakHold) noexcept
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

    // With numSamples 0 this is 0 / 0, a NaN that toDb turns into the floor.
    const auto rms = (float) std::sqrt (sum / (double) (channels * numSamples));

    if (peak > peakHold)
        peakHold = peak;
    else
        peakHold *= peakDecayPerBlock;

    return { toDb (rms), toDb (peakHold) };
}
