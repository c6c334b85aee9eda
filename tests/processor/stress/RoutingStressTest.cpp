#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "EngineHarness.h"

using namespace EngineHarness;

namespace
{
    constexpr int blockSize = 64;

    void fillInput (juce::AudioBuffer<float>& buffer, int offset)
    {
        buffer.clear();
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (0, i, 0.4f * std::sin (0.07f * (float) (offset + i)));
    }
}

// The message thread plugs and pulls cables, one at a time and whole matrices, while the audio
// thread runs blocks. The amplifier is memoryless and the cabinet is out, so once the writer has
// stopped, a block must sound exactly like the same block through a fresh processor with the
// cables left behind.
TEST (RoutingStress, BlocksSoundTheLastCablesOnceTheWriterStops)
{
    VoltbloomAudioProcessor processor;
    prepareBareChain (processor, 48000.0, blockSize);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        auto buffer = makeBuffer (processor, blockSize);
        while (running.load())
        {
            fillInput (buffer, blocks.load() * blockSize);
            process (processor, buffer);
            blocks.fetch_add (1);
        }
    });

    juce::Random random (1234);
    for (int change = 0; change < 1500; ++change)
    {
        if (change % 40 == 39)
        {
            RoutingGraph::Matrix cells {};
            for (auto& row : cells)
                for (auto& cell : row)
                    cell = random.nextInt (8) == 0;
            processor.setRoutingMatrix (cells);
        }
        else
        {
            processor.setRoutingCell (random.nextInt (11), random.nextInt (11), random.nextBool());
        }

        if (change % 8 == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (100));
    }

    // One last change, which no block has seen yet.
    processor.setRoutingCell (4, 4, ! processor.routingMatrix[4][4].load());

    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 50);

    VoltbloomAudioProcessor reference;
    reference.setRoutingMatrix (processor.routingSnapshot());
    prepareBareChain (reference, 48000.0, blockSize);

    auto output = makeBuffer (processor, blockSize);
    auto expected = makeBuffer (reference, blockSize);
    fillInput (output, 0);
    fillInput (expected, 0);
    process (processor, output);
    process (reference, expected);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (output.getSample (channel, i), expected.getSample (channel, i)) << "channel " << channel << ", sample " << i;
}
