#include <gtest/gtest.h>

#include "EngineHarness.h"

#include <cmath>
#include <limits>

using namespace EngineHarness;

// A NaN or infinity from the input device must not reach the oversamplers' filters, the
// convolution or the meters: it is silenced on the way in and costs that one sample only. The
// twin processor gets silence in the same places; both must put out the very same blocks.
TEST (NonFiniteInput, BecomesSilenceBeforeTheAmplifierAtEveryOversamplingFactor)
{
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity() };

    for (int os = 0; os <= 3; ++os)
    {
        SCOPED_TRACE (testing::Message() << "oversampling " << (1 << os));
        VoltbloomAudioProcessor poisoned, clean;
        for (auto* p : { &poisoned, &clean })
        {
            setPlain (*p, "oversampling", (float) os);
            // Autogain and spectrum on as a player has them; the cabinet off, since its loader
            // thread would hand it to the two twins at different blocks.
            prepare (*p, 48000.0, 256);
            p->clearImpulseResponse();
        }

        for (int block = 0; block < 40; ++block)
        {
            auto a = makeBuffer (poisoned, 256);
            auto b = makeBuffer (clean, 256);
            for (int i = 0; i < 256; ++i)
            {
                const auto x = 0.3f * std::sin (0.05f * (float) (block * 256 + i));
                a.setSample (0, i, x);
                b.setSample (0, i, x);
            }

            if (block == 3)
                for (int k = 0; k < 3; ++k)
                {
                    a.setSample (0, 10 + 50 * k, bad[k]);
                    b.setSample (0, 10 + 50 * k, 0.0f);
                }

            process (poisoned, a);
            process (clean, b);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 256; ++i)
                {
                    ASSERT_TRUE (std::isfinite (a.getSample (channel, i))) << "block " << block << ", sample " << i;
                    ASSERT_EQ (a.getSample (channel, i), b.getSample (channel, i)) << "block " << block << ", sample " << i;
                }
        }

        EXPECT_EQ (poisoned.inputPeakDb.load(), clean.inputPeakDb.load());
        EXPECT_EQ (poisoned.outputRmsDb.load(), clean.outputRmsDb.load());
    }
}
