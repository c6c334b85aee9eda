/*
 * Checks that preset fades started on the test thread reach the audio thread whole. The audio
 * thread feeds blocks of constant 1.0 through a bare chain at 8 kHz and reads each output sample
 * as the fade gain. Each sample is counted as a ramp start, a continuation of the running ramp, or
 * a violation. The test thread restarts the fade 300 times at staggered intervals.
 */
#include <gtest/gtest.h>

#include <thread>

#include "EngineHarness.h"

using namespace EngineHarness;

// The message thread starts preset fades while the audio thread runs blocks: every output
// sample must follow one whole ramp, never a mix of an old and a new one.
TEST (FadeHandoverStress, RampsArriveWholeWhileBlocksRun)
{
    VoltbloomAudioProcessor processor;
    setPlain (processor, "input_dest", 11.0f);
    prepareBareChain (processor, 8000.0, 64); // a 4000-sample ramp

    std::atomic<bool> running { true };
    std::atomic<int> restarts { 0 };
    std::atomic<int> violations { 0 };

    std::thread audio ([&]
    {
        // Per-sample rise of a ramp from 0.0316 to 1 over 4000 samples: 0.9684 / 4000, about
        // 0.000242.
        const auto step = (1.0f - 0.0316f) / 4000.0f;
        auto buffer = makeBuffer (processor, 64);
        float previous = 1.0f;

        while (running.load())
        {
            buffer.clear();
            for (int i = 0; i < 64; ++i)
                buffer.setSample (0, i, 1.0f);
            process (processor, buffer);

            for (int i = 0; i < 64; ++i)
            {
                const auto gain = buffer.getSample (0, i);
                // A sample continues the ramp if it is one step above the previous one, holds at
                // 1, or has just reached 1 from within a step of it.
                const auto continues = std::abs (gain - (previous + step)) < 1.0e-4f || (previous == 1.0f && gain == 1.0f)
                                       || (gain == 1.0f && previous + step > 0.999f);
                // A restart is recognised only by the ramp's first sample, 0.0316 plus one step.
                const auto restarted = std::abs (gain - (0.0316f + step)) < 1.0e-6f;
                if (restarted)
                    restarts.fetch_add (1);
                else if (! continues)
                    violations.fetch_add (1);
                previous = gain;
            }
        }
    });

    for (int i = 0; i < 300; ++i)
    {
        processor.startPresetFade();
        // Waits cycle through seven values, from 200 to 1100 microseconds.
        std::this_thread::sleep_for (std::chrono::microseconds (200 + (i % 7) * 150));
    }

    running = false;
    audio.join();

    EXPECT_EQ (violations.load(), 0) << "every output sample follows one whole ramp";
    // More than ten restarts show the audio thread really saw new fades, so zero violations means
    // something.
    EXPECT_GT (restarts.load(), 10);
}
