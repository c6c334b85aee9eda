#include <gtest/gtest.h>

#include "VectorTanh.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    std::int64_t orderedBits (float x)
    {
        std::int32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits < 0 ? (std::int64_t) std::numeric_limits<std::int32_t>::min() - bits : bits;
    }

    /** Distance in units in the last place; NaN against NaN is 0, NaN against a number is huge. */
    std::int64_t ulpsBetween (float a, float b)
    {
        if (std::isnan (a) || std::isnan (b))
            return std::isnan (a) && std::isnan (b) ? 0 : std::numeric_limits<std::int64_t>::max();
        return std::abs (orderedBits (a) - orderedBits (b));
    }

    float fromBits (std::uint32_t bits)
    {
        float x;
        std::memcpy (&x, &bits, sizeof (x));
        return x;
    }
}

// The vectorised tanh replaces the C library's tanhf in the amplifier and the routing mix. The
// engine's value tests compare against std::tanh with tolerances of 1e-6 and more; a two-ulp
// difference of a value below 1 is under 1.2e-7, well inside them.
TEST (VectorTanh, StaysWithinTwoUlpOfTheCLibraryOverTheWholeFloatRange)
{
    constexpr std::uint32_t stride = 61; // every 61st bit pattern: both signs, every exponent, NaNs and denormals
    constexpr int chunk = 4096;
    std::vector<float> in ((size_t) chunk), out ((size_t) chunk);

    std::int64_t worst = 0;
    float worstInput = 0.0f;
    std::uint64_t checked = 0;

    for (std::uint64_t bits = 0; bits <= 0xffffffffull;)
    {
        int count = 0;
        for (; count < chunk && bits <= 0xffffffffull; ++count, bits += stride)
            in[(size_t) count] = fromBits ((std::uint32_t) bits);

        VectorTanh::process (in.data(), out.data(), count);

        for (int i = 0; i < count; ++i)
        {
            const auto distance = ulpsBetween (out[(size_t) i], std::tanh (in[(size_t) i]));
            if (distance > worst)
            {
                worst = distance;
                worstInput = in[(size_t) i];
            }
        }
        checked += (std::uint64_t) count;
    }

    EXPECT_LE (worst, 2) << "worst input " << worstInput << " after " << checked << " inputs";
    RecordProperty ("worstUlp", (int) worst);
}

TEST (VectorTanh, SpecialValuesAndOddLengths)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float cases[][2] {
        { 0.0f, 0.0f }, { -0.0f, -0.0f }, { inf, 1.0f }, { -inf, -1.0f }, { 20.0f, 1.0f }, { -20.0f, -1.0f },
        { std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::denorm_min() },
    };

    for (auto [x, expected] : cases)
    {
        EXPECT_EQ (VectorTanh::single (x), expected) << x;
        EXPECT_EQ (std::signbit (VectorTanh::single (x)), std::signbit (expected)) << x;
    }
    EXPECT_TRUE (std::isnan (VectorTanh::single (std::numeric_limits<float>::quiet_NaN())));

    // Lengths around the vector width: every element is computed, nothing past the end is written.
    for (int length = 0; length <= 9; ++length)
    {
        std::vector<float> data ((size_t) length + 1, 0.5f);
        data[(size_t) length] = 123.0f;
        VectorTanh::process (data.data(), data.data(), length);
        for (int i = 0; i < length; ++i)
            EXPECT_NEAR (data[(size_t) i], std::tanh (0.5f), 1.0e-7f) << length;
        EXPECT_EQ (data[(size_t) length], 123.0f) << length;
    }
}
