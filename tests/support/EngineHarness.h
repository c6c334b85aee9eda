#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstring>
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
        auto cells = processor.routingSnapshot();
        for (auto [source, destination] : cables)
            cells[(size_t) source][(size_t) destination] = true;

        processor.setRoutingMatrix (cells);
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
        static const auto params = [] {
            static std::vector<juce::String> texts;
            std::vector<std::pair<const char*, const char*>> sorted;
            texts.reserve (ParameterTable::entries.size());
            for (const auto& entry : ParameterTable::entries)
            {
                texts.push_back (ParameterTable::defaultValueText (entry));
                sorted.emplace_back (entry.id, texts.back().toRawUTF8());
            }
            std::sort (sorted.begin(), sorted.end(), [] (const auto& a, const auto& b) { return std::strcmp (a.first, b.first) < 0; });
            return sorted;
        }();
        return params;
    }
}
