#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <unistd.h>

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

    /** Collects what is written to standard error (file descriptor 2) while it lives. */
    class StderrCapture
    {
    public:
        StderrCapture()
        {
            std::fflush (stderr);
            file = std::tmpfile();
            saved = ::dup (2);
            ::dup2 (::fileno (file), 2);
        }

        ~StderrCapture() { finish(); }

        /** Restores standard error and returns everything captured. */
        juce::String finish()
        {
            if (file != nullptr)
            {
                std::fflush (stderr);
                ::dup2 (saved, 2);
                ::close (saved);

                std::rewind (file);
                juce::MemoryOutputStream text;
                char chunk[4096];
                for (size_t n; (n = std::fread (chunk, 1, sizeof (chunk), file)) > 0;)
                    text.write (chunk, n);
                std::fclose (file);
                file = nullptr;
                captured = text.toString();
            }
            return captured;
        }

    private:
        std::FILE* file = nullptr;
        int saved = -1;
        juce::String captured;
    };
}
