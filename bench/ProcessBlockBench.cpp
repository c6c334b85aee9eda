#include <benchmark/benchmark.h>

#include "VoltbloomAudioProcessor.h"

namespace
{
    /** One 512-sample block at 48 kHz through the whole chain, at each oversampling factor. */
    void processBlock (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        VoltbloomAudioProcessor processor;
        processor.parameters.getParameter ("oversampling")->setValueNotifyingHost ((float) state.range (0) / 3.0f);
        processor.prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 512);
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            for (int i = 0; i < 512; ++i)
                buffer.setSample (0, i, 0.25f * std::sin ((float) i * 0.13f));
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.SetItemsProcessed (state.iterations() * 512);
    }
}

BENCHMARK (processBlock)->DenseRange (0, 3)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
