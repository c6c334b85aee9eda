/*
 * Steps the ramp once per sample and applies each value to both channels alike, in 256-sample
 * chunks whose gains fit a stack array.
 */
#include "GainRamp.h"

void GainRamp::apply (Ramp& ramp, juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const auto channels = juce::jmin (2, buffer.getNumChannels());
    if (channels < 1 || numSamples < 1)
        return;

    constexpr int chunkSize = 256;
    float gains[chunkSize];

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto length = juce::jmin (chunkSize, numSamples - start);

        // Once the ramp has settled, getNextValue only returns its target, so one value serves
        // every remaining sample.
        if (! ramp.isSmoothing())
        {
            // The rest of the block at the ramp's target: one multiply over all of it.
            const auto gain = ramp.getNextValue();
            for (int channel = 0; channel < channels; ++channel)
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (channel) + start, gain, numSamples - start);
            return;
        }

        // Drawn once and shared across channels, so the ramp advances numSamples steps whatever
        // the channel count.
        for (int i = 0; i < length; ++i)
            gains[i] = ramp.getNextValue();

        for (int channel = 0; channel < channels; ++channel)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (channel) + start, gains, length);
    }
}
