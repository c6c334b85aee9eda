#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The level meter of the input and the output: RMS of one block and a held peak, in dB. */
namespace LevelMeter
{
    constexpr float floorDb = -60.0f;

    struct Reading
    {
        float rmsDb = floorDb, peakDb = floorDb;
    };

    /** Measures channels 0 and 1 (those the buffer has) of one block and moves the held peak on
        by one block: up to a higher peak, otherwise down by the factor 0.9995. */
    Reading measure (const juce::AudioBuffer<float>&, int numSamples, float& peakHold) noexcept;

    /** 20 log10 of a linear level, never below the floor; not-a-number reads as the floor too. */
    float toDb (float linear) noexcept;
}
