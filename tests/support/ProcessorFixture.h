#pragma once

#include "EngineHarness.h"

#include <functional>

/**
    A processor prepared the way the standalone wrapper prepares it, with helpers to drive it
    through processBlock the way a user does: parameters through the parameter objects,
    cables the way the routing writers set them, audio as real multi-bus buffers.
*/
struct ProcessorFixture
{
    static constexpr double defaultRate = 48000.0;
    static constexpr int defaultBlock = 512;

    explicit ProcessorFixture (double rate = defaultRate, int block = defaultBlock)
    {
        prepare (rate, block);
    }

    /** As the wrapper does it: rate and block size first, then prepareToPlay. The cabinet is
        removed so that tests see the raw chain. */
    void prepare (double rate, int block)
    {
        EngineHarness::prepare (processor, rate, block);
        processor.clearImpulseResponse();
    }

    void setParameter (const char* id, float plainValue) { EngineHarness::setPlain (processor, id, plainValue); }

    float rawValue (const char* id) { return EngineHarness::rawValue (processor, id); }

    /** What every routing writer does after changing cells: recount, then rerun the detection. */
    void setCable (int source, int destination, bool enabled)
    {
        processor.setRoutingCell (source, destination, enabled);
    }

    /** A buffer with every output channel of every bus, as the host hands it over. */
    juce::AudioBuffer<float> makeBuffer (int numSamples) const
    {
        juce::AudioBuffer<float> buffer (juce::jmax (processor.getTotalNumInputChannels(),
                                                     processor.getTotalNumOutputChannels()),
                                         numSamples);
        buffer.clear();
        return buffer;
    }

    /** A block whose mono input (channel 0) is generated sample by sample. */
    juce::AudioBuffer<float> makeInput (int numSamples, const std::function<float (int)>& input) const
    {
        auto buffer = makeBuffer (numSamples);
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (0, i, input (i));
        return buffer;
    }

    void process (juce::AudioBuffer<float>& buffer) { EngineHarness::process (processor, buffer); }

    VoltbloomAudioProcessor processor;
};
