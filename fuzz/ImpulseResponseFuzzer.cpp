// Arbitrary bytes as an impulse-response file. The decoder must refuse or accept without crashing,
// hanging or allocating for a header's empty claims; an accepted response is one or two
// channels of finite samples at a sample rate the convolution can resample from.
#include "ImpulseResponseLoader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
    void check (bool condition, const char* what)
    {
        if (! condition)
        {
            std::fprintf (stderr, "broken: %s\n", what);
            std::abort();
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    ImpulseResponseLoader::Decoded decoded;
    const auto result = ImpulseResponseLoader::decode (data, size, decoded);

    if (result.failed())
    {
        check (result.getErrorMessage().isNotEmpty(), "a refusal says why");
        check (decoded.buffer.getNumSamples() == 0, "a refusal hands over nothing");
        return 0;
    }

    const auto& buffer = decoded.buffer;
    check (buffer.getNumChannels() >= 1 && buffer.getNumChannels() <= 2, "one or two channels");
    check (buffer.getNumSamples() >= 1 && buffer.getNumSamples() <= ImpulseResponseLoader::maxFrames, "a bounded length");
    check (decoded.sampleRate >= ImpulseResponseLoader::minSampleRate && decoded.sampleRate <= ImpulseResponseLoader::maxSampleRate,
           "a usable sample rate");

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            check (std::isfinite (buffer.getSample (channel, i)), "finite samples");

    return 0;
}
