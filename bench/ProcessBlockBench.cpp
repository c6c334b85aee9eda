// What a player runs, timed beside what any implementation must pay.
//
// Every engine case is timed against its floor: JUCE's oversampler up and down (the same
// polyphase IIR configuration as the engine's) plus the convolution with the same cabinet
// response, alone. After the usual Google Benchmark output the binary prints each engine
// result as a ratio to the floor of the same oversampling factor and block size.
//
//   VoltbloomBench                      the full table
//   VoltbloomBench --smoke              every case for a few blocks (CI: proves it still runs)
//   scripts/bench-ratios.sh             repetitions, then the ratio table of the medians

#include <benchmark/benchmark.h>

#include "BinaryData.h"
#include "VoltbloomAudioProcessor.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>

namespace
{
    constexpr double sampleRate = 48000.0;
    // Exponents of the oversampling factor: 0 to 3 name 1x, 2x, 4x and 8x in the case names (1 <<
    // os).
    constexpr int oversamplingFactors[] { 0, 1, 2, 3 };
    constexpr int blockSizes[] { 64, 256, 512, 2048 };

    // Set by main from "--smoke" before the cases are registered, so registerCases can limit their
    // iterations.
    bool smokeRun = false;

    /** Two seconds of a plucked, decaying two-note signal at guitar level, computed once. */
    const std::vector<float>& guitarInput()
    {
        // Built on the first call and reused by every case. The lambda fills 2 s at 48 kHz, 96000
        // samples.
        static const auto signal = [] {
            std::vector<float> samples ((size_t) (2.0 * sampleRate));
            for (size_t i = 0; i < samples.size(); ++i)
            {
                const auto t = (double) i / sampleRate;
                // The pluck restarts every 0.5 s, so the envelope falls from 1 to exp(-3), about
                // 0.05, before each new pluck. The peak level is at most 0.3 × 1.5 = 0.45.
                const auto pluck = std::fmod (t, 0.5);
                const auto envelope = std::exp (-6.0 * pluck);
                samples[i] = (float) (0.3 * envelope * (std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t)
                                                        + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 164.8 * t)));
            }
            return samples;
        }();
        return signal;
    }

    /** Copies the next block of the input into channel 0 (the mono input the player's device delivers). */
    struct InputFeed
    {
        void fill (juce::AudioBuffer<float>& buffer)
        {
            const auto& input = guitarInput();
            const auto n = buffer.getNumSamples();
            // A block that would run past the end starts again from sample 0. For example, with
            // 2048-sample blocks, 46 blocks end at 94208; the next would end at 96256, beyond
            // 96000, so the last 1792 samples are skipped.
            if (position + (size_t) n > input.size())
                position = 0;
            // Only channel 0 is written. Other channels keep whatever the last processed block
            // left in them.
            std::memcpy (buffer.getWritePointer (0), input.data() + position, sizeof (float) * (size_t) n);
            position += (size_t) n;
        }

        size_t position = 0;
    };

    /** Lets the convolution's loader thread hand its response to the audio side. */
    template <typename ProcessOne, typename IsReady>
    void warmUp (ProcessOne&& processOne, IsReady&& isReady)
    {
        // At most 2000 tries with a 1 ms sleep each, so a response that never arrives costs at
        // least two seconds before the case goes on.
        for (int attempt = 0; attempt < 2000 && ! isReady(); ++attempt)
        {
            processOne();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        // Thirty-two more blocks run whether or not the response arrived, and only then does
        // timing start.
        for (int block = 0; block < 32; ++block)
            processOne();
    }

    void setPlain (VoltbloomAudioProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        // Takes a value in the parameter's own units and maps it into the parameter's 0 to 1
        // range.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** "Node Chaos" (cables 2 to 5 and 4 to 7) plus a loop back from 5 to 2 and the master into the tone stack. */
    void applyRealisticPatch (VoltbloomAudioProcessor& processor)
    {
        // Checked only in debug builds. Preset 5 is used by index either way.
        jassert (processor.factoryPresets[5].name == "Node Chaos");
        processor.applyFactoryPreset (5);

        // Starts from the preset's routing and adds two cables to it before writing the matrix
        // back.
        auto cells = processor.routingSnapshot();
        cells[5][2] = true;
        cells[9][3] = true;
        processor.setRoutingMatrix (cells);
    }

    void applyStressPatch (VoltbloomAudioProcessor& processor)
    {
        applyRealisticPatch (processor);
        // Every cell is set, so all nodes feed all nodes. The preset's parameters from
        // applyRealisticPatch stay in place.
        RoutingGraph::Matrix cells;
        for (auto& row : cells)
            row.fill (true);
        processor.setRoutingMatrix (cells);
    }

    void engineCase (benchmark::State& state, bool stress, int os, int blockSize)
    {
        VoltbloomAudioProcessor processor;
        // The standalone app runs with the main buses only.
        processor.disableNonMainBuses();
        // os goes in as the plain value, matching the exponent used in the case name.
        setPlain (processor, "oversampling", (float) os);
        setPlain (processor, "autogain", 1.0f);
        setPlain (processor, "spectrum_viz", 1.0f);
        if (stress)
            applyStressPatch (processor);
        else
            applyRealisticPatch (processor);

        // The rate and block size are set on the processor before prepareToPlay, the order a host
        // uses.
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        // processBlock works in place, so the buffer needs as many channels as the larger of input
        // and output.
        juce::AudioBuffer<float> buffer (juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()),
                                         blockSize);
        juce::MidiBuffer midi;
        InputFeed feed;

        const auto processOne = [&] {
            feed.fill (buffer);
            processor.processBlock (buffer, midi);
        };
        // Blocks are processed until the engine's convolution reports a loaded response.
        warmUp (processOne, [&] { return processor.convolution.getCurrentIRSize() > 0; });

        // A case whose response never loaded is marked as failed. The reporter then leaves it out
        // of the ratio table.
        if (processor.convolution.getCurrentIRSize() <= 0)
            state.SkipWithError ("the cabinet response never arrived");

        for (auto _ : state)
        {
            processOne();
            // These keep the compiler from dropping the work whose result is never read.
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        // Items are frames. For example, 1000 iterations of 256-frame blocks report 256000 items.
        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    void floorCase (benchmark::State& state, int os, int blockSize)
    {
        using Oversampling = juce::dsp::Oversampling<float>;
        std::unique_ptr<Oversampling> oversampler;
        if (os > 0)
        {
            // Two channels, os stages of half-band polyphase IIR filters, the high-quality option,
            // and no integer-latency rounding, the same configuration as the engine's.
            oversampler = std::make_unique<Oversampling> (2, (size_t) os, Oversampling::filterHalfBandPolyphaseIIR, true, false);
            // Sized for at least the engine's largest block, so any registered block size fits.
            oversampler->initProcessing ((size_t) juce::jmax (blockSize, VoltbloomAudioProcessor::maxBlockSize));
        }

        juce::dsp::Convolution convolution;
        convolution.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
        // The same embedded cabinet response as the engine's, stereo, trimmed and normalised.
        convolution.loadImpulseResponse (BinaryData::_2_x_12_CABINET_WAV, (size_t) BinaryData::_2_x_12_CABINET_WAVSize,
                                         juce::dsp::Convolution::Stereo::yes, juce::dsp::Convolution::Trim::yes, 0,
                                         juce::dsp::Convolution::Normalise::yes);

        juce::AudioBuffer<float> buffer (2, blockSize);
        InputFeed feed;

        const auto processOne = [&] {
            feed.fill (buffer);
            // Channel 1 gets a copy of the input, so both channels of the stereo convolution carry
            // the guitar.
            buffer.copyFrom (1, 0, buffer, 0, 0, blockSize);
            // The up and down passes leave the block at the base rate, so the convolution runs at
            // 48 kHz, as the floor for every factor.
            juce::dsp::AudioBlock<float> block (buffer);
            if (oversampler != nullptr)
            {
                oversampler->processSamplesUp (block);
                oversampler->processSamplesDown (block);
            }
            convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
        };
        warmUp (processOne, [&] { return convolution.getCurrentIRSize() > 0; });

        for (auto _ : state)
        {
            processOne();
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    std::string caseName (const char* kind, int os, int blockSize)
    {
        // For example, ("realistic", 2, 256) gives "realistic/4x/256". The reporter rebuilds these
        // same names to find the times.
        return std::string (kind) + "/" + std::to_string (1 << os) + "x/" + std::to_string (blockSize);
    }

    void registerCases()
    {
        for (auto os : oversamplingFactors)
        {
            for (auto blockSize : blockSizes)
            {
                // Three cases for each factor and block size: 4 × 4 × 3 = 48 benchmarks.
                auto* floor = benchmark::RegisterBenchmark (caseName ("floor", os, blockSize).c_str(), floorCase, os, blockSize);
                auto* realistic = benchmark::RegisterBenchmark (caseName ("realistic", os, blockSize).c_str(), engineCase, false, os, blockSize);
                auto* stress = benchmark::RegisterBenchmark (caseName ("stress", os, blockSize).c_str(), engineCase, true, os, blockSize);

                for (auto* b : { floor, realistic, stress })
                {
                    // Times are in microseconds of wall-clock time. A smoke run fixes each case at
                    // four iterations.
                    b->Unit (benchmark::kMicrosecond)->UseRealTime();
                    if (smokeRun)
                        b->Iterations (4);
                }
            }
        }
    }

    /** The console output, then a table of each engine case over its floor. Uses the median of
        repetitions when there are any, the single run otherwise. */
    class RatioReporter final : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            // The usual console output comes first. The reporter only collects results on the
            // side.
            ConsoleReporter::ReportRuns (runs);

            for (const auto& run : runs)
            {
                const auto& name = run.run_name.function_name;
                if (run.error_occurred)
                    continue;
                // With repetitions, the median aggregate is stored; plain iteration runs go in the
                // singles map, where a later repetition overwrites an earlier one. Both are keyed
                // by the function name, which is the case name.
                if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                    medians[name] = run.GetAdjustedRealTime();
                else if (run.run_type == Run::RT_Iteration)
                    singles[name] = run.GetAdjustedRealTime();
            }
        }

        void Finalize() override
        {
            ConsoleReporter::Finalize();

            // Prefers the median and falls back to the single run. It returns -1 when the case has
            // no usable result.
            const auto timeOf = [&] (const std::string& name) {
                if (auto it = medians.find (name); it != medians.end())
                    return it->second;
                if (auto it = singles.find (name); it != singles.end())
                    return it->second;
                return -1.0;
            };

            std::printf ("\nRatio to the floor (oversampling and convolution alone), real time per block\n");
            std::printf ("%-6s %6s %12s %12s %12s %9s %9s %14s\n", "OS", "block", "floor us", "realistic us", "stress us",
                         "real/flr", "strs/flr", "strs/real");

            for (auto os : oversamplingFactors)
            {
                for (auto blockSize : blockSizes)
                {
                    const auto floor = timeOf (caseName ("floor", os, blockSize));
                    const auto realistic = timeOf (caseName ("realistic", os, blockSize));
                    const auto stress = timeOf (caseName ("stress", os, blockSize));
                    // A row is left out if any of its three cases failed, was filtered out or did
                    // not run.
                    if (floor <= 0.0 || realistic <= 0.0 || stress <= 0.0)
                        continue;

                    std::printf ("%-6s %6d %12.2f %12.2f %12.2f %9.2f %9.2f %14.2f\n", (std::to_string (1 << os) + "x").c_str(),
                                 blockSize, floor, realistic, stress, realistic / floor, stress / floor, stress / realistic);
                }
            }

            std::printf ("\nCost beyond the floor per frame, 64-frame blocks over 512-frame blocks (realistic patch)\n");
            for (auto os : oversamplingFactors)
            {
                // Engine time minus floor time, per frame. For example, 40 µs − 10 µs over 64
                // frames is 0.47 µs; 200 µs − 80 µs over 512 frames is 0.23 µs. The printed ratio
                // is about 2.
                const auto beyond = [&] (int blockSize) {
                    return (timeOf (caseName ("realistic", os, blockSize)) - timeOf (caseName ("floor", os, blockSize)))
                           / (double) blockSize;
                };
                // Printed only when both realistic sizes have times.
                if (timeOf (caseName ("realistic", os, 64)) > 0.0 && timeOf (caseName ("realistic", os, 512)) > 0.0)
                    std::printf ("%-6s %9.2f\n", (std::to_string (1 << os) + "x").c_str(), beyond (64) / beyond (512));
            }
            std::fflush (stdout);
        }

    private:
        std::map<std::string, double> medians, singles;
    };
}

int main (int argc, char** argv)
{
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i)
    {
        // "--smoke" is removed here, so Google Benchmark's argument check below never sees it.
        if (std::strcmp (argv[i], "--smoke") == 0)
            smokeRun = true;
        else
            args.push_back (argv[i]);
    }
    auto count = (int) args.size();

    // Sets up JUCE for the processor, its parameters and the convolution's loader, and stays alive
    // until main returns.
    juce::ScopedJuceInitialiser_GUI juce;

    // Cases are registered after "--smoke" is known, so their iteration counts follow it, and
    // before the flags are parsed.
    registerCases();
    benchmark::Initialize (&count, args.data());
    // Any argument left unparsed ends the run with status 1.
    if (benchmark::ReportUnrecognizedArguments (count, args.data()))
        return 1;

    RatioReporter reporter;
    // The custom reporter prints the ratio tables after the standard output.
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
