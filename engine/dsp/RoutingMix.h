#pragma once

/**
    The arithmetic of the routing mix on one channel: a cable adds its source, scaled, plain or
    shaped as feedback, and each pass ends with a soft limit. Whole-array loops, tanh vectorised.
*/
namespace RoutingMix
{
    /** out[i] += gain * in[i]. */
    void addPlain (float* out, const float* in, float gain, int numSamples) noexcept;

    /** out[i] = tanh (in[i] clamped to -8 .. 8): what a feedback cable adds, before its gain. */
    void shapeFeedback (const float* in, float* out, int numSamples) noexcept;

    /** Every sample of magnitude above 1.5 becomes its tanh; the others stay as they are. */
    void softLimit (float* data, int numSamples) noexcept;
}
