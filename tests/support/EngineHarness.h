#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

#include "StderrCapture.h"
#include "VoltbloomAudioProcessor.h"

/** Small helpers shared by the engine tests. */
namespace EngineHarness
{
    /** Sets a parameter to a plain (unnormalised) value the way a host would. */
    inline void setPlain (VoltbloomAudioProcessor& processor, const char* id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    inline float rawValue (VoltbloomAudioProcessor& processor, const char* id)
    {
        return processor.parameters.getRawParameterValue (id)->load();
    }

    /** Prepares the processor the way a host does: rate and block size first, then prepareToPlay. */
    inline void prepare (VoltbloomAudioProcessor& processor, double rate = 48000.0, int blockSize = 512)
    {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    /** A prepared processor whose output is the bare amplifier chain: no cabinet, no autogain. */
    inline void prepareBareChain (VoltbloomAudioProcessor& processor, double rate = 48000.0, int blockSize = 512)
    {
        setPlain (processor, "autogain", 0.0f);
        prepare (processor, rate, blockSize);
        processor.clearImpulseResponse();
    }

    /** A buffer shaped like the host's: one channel per output channel of the processor. */
    inline juce::AudioBuffer<float> makeBuffer (VoltbloomAudioProcessor& processor, int numSamples)
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), numSamples);
        buffer.clear();
        return buffer;
    }

    inline void process (VoltbloomAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    using Cells = std::vector<std::pair<int, int>>;

    /** Plugs cables the way the routing writers do: cells, then the count, then detection. */
    inline void plug (VoltbloomAudioProcessor& processor, const Cells& cables)
    {
        for (auto [source, destination] : cables)
            processor.routingMatrix[(size_t) source][(size_t) destination].store (true);

        processor.activeCount.store (processor.countEnabledCells());
        processor.runCycleAndFeedbackDetection();
    }

    /** The enabled cells, source-major. */
    inline Cells enabledCells (const VoltbloomAudioProcessor& processor)
    {
        Cells cells;
        for (int s = 0; s < VoltbloomAudioProcessor::numNodes; ++s)
            for (int d = 0; d < VoltbloomAudioProcessor::numNodes; ++d)
                if (processor.routingMatrix[(size_t) s][(size_t) d].load())
                    cells.emplace_back (s, d);
        return cells;
    }

    inline juce::MemoryBlock stateOf (VoltbloomAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    /** Every parameter's default as a fresh state block writes it; the tree keeps "PARAM" children sorted by identifier. */
    inline const std::vector<std::pair<const char*, const char*>>& defaultParamValues()
    {
        static const std::vector<std::pair<const char*, const char*>> params {
            { "autogain", "1.0" },         { "bass", "5.0" },           { "bias_adjust", "50.0" },
            { "bypass", "0.0" },           { "input_dest", "0.0" },     { "input_trim", "0.0" },
            { "master_volume", "3.0" },    { "middle", "5.0" },         { "mod_beef", "0.0" },
            { "mod_gain_boost", "0.0" },   { "mod_input_warmth", "0.0" }, { "mod_plexi_mid", "0.0" },
            { "mod_tight_bass", "0.0" },   { "output_trim", "0.0" },    { "oversampling", "0.0" },
            { "preamp_gain", "5.0" },      { "presence", "5.0" },       { "spectrum_viz", "1.0" },
            { "treble", "5.0" },           { "variac_voltage", "4.0" },
        };
        return params;
    }
}
