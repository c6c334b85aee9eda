#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    The one stereo gain ramp: the preset fade-in and autogain both multiply channel 0 and
    channel 1 (when there is one) by a linear ramp that moves one step per sample.
*/
namespace GainRamp
{
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    /** Multiplies the first numSamples of channels 0 and 1 by the ramp's next values. */
    void apply (Ramp& ramp, juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
}
