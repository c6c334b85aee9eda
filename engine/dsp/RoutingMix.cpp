/*
 * Per-channel mixing helpers over raw arrays: plain scaled adds, tanh shaping for feedback cables,
 * and a limiter that only rewrites samples above 1.5, all working in place or into caller buffers.
 */
#include "RoutingMix.h"

#include "VectorTanh.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace
{
    constexpr int chunkSize = 256;
}

void RoutingMix::addPlain (float* out, const float* in, float gain, int numSamples) noexcept
{
    juce::FloatVectorOperations::addWithMultiply (out, in, gain, numSamples);
}

void RoutingMix::shapeFeedback (const float* in, float* out, int numSamples) noexcept
{
    // Clamping first keeps the tanh input bounded; tanh (8) is already within 1e-6 of 1.
    for (int i = 0; i < numSamples; ++i)
        out[i] = juce::jlimit (-8.0f, 8.0f, in[i]);

    VectorTanh::process (out, out, numSamples);
}

void RoutingMix::softLimit (float* data, int numSamples) noexcept
{
    float limited[chunkSize];

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto length = juce::jmin (chunkSize, numSamples - start);
        auto* chunk = data + start;

        // Most blocks stay below the threshold: look before paying for the tanh.
        auto peak = 0.0f;
        for (int i = 0; i < length; ++i)
            peak = juce::jmax (peak, std::abs (chunk[i]));

        if (! (peak > 1.5f))
            continue;

        VectorTanh::process (chunk, limited, length);

        for (int i = 0; i < length; ++i)
            chunk[i] = std::abs (chunk[i]) > 1.5f ? limited[i] : chunk[i];
    }
}
