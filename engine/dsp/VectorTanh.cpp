#include "VectorTanh.h"

#include <cstring>
#include <immintrin.h>
#include <sleef.h>

// SLEEF's wider builds take AVX registers, which sleef.h only declares to code compiled for AVX.
// The engine is built for the x86-64 baseline, so they are declared here and called only from
// functions compiled for that instruction set, after the processor has been asked for it.
extern "C"
{
    __attribute__ ((target ("avx2,fma"))) __m256 Sleef_tanhf8_u10avx2 (__m256);
    __attribute__ ((target ("avx512f"))) __m512 Sleef_tanhf16_u10avx512f (__m512);
}

namespace
{
    constexpr int widest = 16;
    using Kernel = void (*) (const float* in, float* out, int numVectors) noexcept;

    void kernelSse (const float* in, float* out, int numVectors) noexcept
    {
        for (int v = 0; v < numVectors * 4; v += 4) // SLEEF picks its SSE2 or SSE4.1 build itself
            _mm_storeu_ps (out + v, Sleef_tanhf4_u10 (_mm_loadu_ps (in + v)));
    }

    __attribute__ ((target ("avx2,fma"))) void kernelAvx2 (const float* in, float* out, int numVectors) noexcept
    {
        for (int v = 0; v < numVectors * 8; v += 8)
            _mm256_storeu_ps (out + v, Sleef_tanhf8_u10avx2 (_mm256_loadu_ps (in + v)));
    }

    __attribute__ ((target ("avx512f"))) void kernelAvx512 (const float* in, float* out, int numVectors) noexcept
    {
        for (int v = 0; v < numVectors * 16; v += 16)
            _mm512_storeu_ps (out + v, Sleef_tanhf16_u10avx512f (_mm512_loadu_ps (in + v)));
    }

    struct Choice
    {
        Kernel kernel;
        int width;
    };

    Choice choose() noexcept
    {
        __builtin_cpu_init();
        if (__builtin_cpu_supports ("avx512f"))
            return { kernelAvx512, 16 };
        if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
            return { kernelAvx2, 8 };
        return { kernelSse, 4 };
    }

    // Chosen once at start-up, never on the audio thread.
    const Choice best = choose();
}

namespace VectorTanh
{
    void process (const float* in, float* out, int numSamples) noexcept
    {
        const auto whole = numSamples / best.width;
        best.kernel (in, out, whole);

        // The rest goes through the same kernel, padded, so that every value comes from one function.
        const auto done = whole * best.width;
        if (done < numSamples)
        {
            float tail[widest] {};
            const auto remaining = (size_t) (numSamples - done);
            std::memcpy (tail, in + done, remaining * sizeof (float));
            best.kernel (tail, tail, 1);
            std::memcpy (out + done, tail, remaining * sizeof (float));
        }
    }

    float single (float x) noexcept
    {
        process (&x, &x, 1);
        return x;
    }
}
