#pragma once

/**
    Single-precision tanh over whole arrays, from SLEEF's 1.0-ulp vector functions: within
    two ulp of the C library's tanhf over the whole float range, NaN and infinities included
    (tanh of NaN is NaN, of +-infinity +-1).
*/
namespace VectorTanh
{
    /** out[i] = tanh (in[i]) for i < numSamples; in and out may be the same array. */
    void process (const float* in, float* out, int numSamples) noexcept;

    /** tanh of one value, the same function as `process`. */
    float single (float x) noexcept;
}
