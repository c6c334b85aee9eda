#include "VectorTanh.h"

#include <cstring>
#include <immintrin.h>
#include <sleef.h>

namespace VectorTanh
{
    void process (const float* in, float* out, int numSamples) noexcept
    {
        int i = 0;

        // SLEEF's dispatcher picks the SSE2 or SSE4.1 build of the function for this machine.
        for (; i + 4 <= numSamples; i += 4)
            _mm_storeu_ps (out + i, Sleef_tanhf4_u10 (_mm_loadu_ps (in + i)));

        if (i < numSamples)
        {
            alignas (16) float tail[4] {};
            const auto remaining = (size_t) (numSamples - i);
            std::memcpy (tail, in + i, remaining * sizeof (float));
            _mm_store_ps (tail, Sleef_tanhf4_u10 (_mm_load_ps (tail)));
            std::memcpy (out + i, tail, remaining * sizeof (float));
        }
    }

    float single (float x) noexcept
    {
        // The vector function, so one value gets exactly what it would get inside a block.
        return _mm_cvtss_f32 (Sleef_tanhf4_u10 (_mm_set1_ps (x)));
    }
}
