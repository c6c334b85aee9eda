/*
 * Builds the 1 kHz calibration tone, measures the amplifier's gain on it as an RMS ratio, and
 * turns that gain and the cable count into output factors.
 */
#include "AutogainCalibration.h"

#include <juce_core/juce_core.h>

#include <cmath>

AutogainCalibration::Tone AutogainCalibration::makeTone (double sampleRate) noexcept
{
    const auto rate = (float) sampleRate;
    Tone tone;

    for (int i = 0; i < toneLength; ++i)
    {
        // At 48 kHz the phase step is 2 pi / 48, so the 512 samples hold about 10.7 cycles.
        const auto phase = (((float) i * 1000.0f) / rate) * 6.2831855f;
        tone[(size_t) i] = 0.25f * std::sin (phase);
    }

    return tone;
}

float AutogainCalibration::circuitGain (const Tone& tone, const Tone& response) noexcept
{
    auto sumIn = 0.0f;
    auto sumOut = 0.0f;
    for (size_t i = 0; i < tone.size(); ++i)
    {
        sumIn += tone[i] * tone[i];
        sumOut += response[i] * response[i];
    }

    const auto rmsIn = std::sqrt (sumIn * (1.0f / (float) toneLength));
    const auto rmsOut = std::sqrt (sumOut * (1.0f / (float) toneLength));

    if (rmsIn <= 0.001f || rmsOut <= 0.0f)
        return 1.0f;

    // Example: a response RMS of 0.707 against the tone's 0.177 gives 4, so compensationFor
    // returns 0.25.
    const auto gain = rmsOut / rmsIn;

    // Written so that a NaN ratio also falls back to unity.
    if (! (gain > 0.01f && gain < 100.0f))
        return 1.0f;

    return gain;
}

float AutogainCalibration::routingFactor (int activeCount) noexcept
{
    // Three cables give 2.5; six or more reach the cap of 4.
    return activeCount > 0 ? juce::jmin (4.0f, 1.0f + 0.5f * (float) activeCount) : 1.0f;
}

float AutogainCalibration::compensationFor (float circuitGain) noexcept
{
    return juce::jlimit (0.1f, 10.0f, 1.0f / circuitGain);
}
