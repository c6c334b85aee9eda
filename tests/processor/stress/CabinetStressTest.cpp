/*
 * Stress-tests impulse-response loading against a running audio thread. It writes three mono
 * 24-bit WAV responses into a temporary folder. For each of two block sizes it prepares the
 * processor and starts an AudioThread that pushes a sine through processBlock back to back.
 * Meanwhile the test thread loads, clears, or loads-then-clears responses at random while reading
 * the published meters. Each round ends on the 700-sample response and checks that blocks ran and
 * stayed finite. Afterwards the test thread processes blocks itself until the convolution reports
 * that length.
 */
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "VoltbloomAudioProcessor.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
    // Sample i is 0.7 on every third index and -0.4 otherwise, scaled by 0.98 to the power i, plus
    // 0.01: sample 0 is 0.71 and sample 1 is about -0.382.
    void writeResponse (const juce::File& file, int length, double rate)
    {
        juce::WavAudioFormat format;
        // Mono, 24-bit, no metadata; a null writer means the format could not be set up on the
        // stream.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::FileOutputStream (file), rate, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);

        juce::AudioBuffer<float> samples (1, length);
        for (int i = 0; i < length; ++i)
            samples.setSample (0, i, (i % 3 == 0 ? 0.7f : -0.4f) * std::pow (0.98f, (float) i) + 0.01f);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, length));
    }

    /** The device's callback thread: runs blocks back to back until told to stop. */
    class AudioThread
    {
    public:
        // The buffer has as many channels as the larger of the input and output counts, as a
        // host's does. The thread starts in the initialiser list, so processor and buffer are
        // declared before thread and are built before run() touches them.
        explicit AudioThread (VoltbloomAudioProcessor& p, int blockSize)
            : processor (p),
              buffer (juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), blockSize),
              thread ([this] { run(); })
        {
        }

        ~AudioThread() { stop(); }

        // Sets the flag run() checks before each block, then waits for the current block to end. A
        // second call, as from the destructor after an explicit stop, finds the thread no longer
        // joinable and returns.
        void stop()
        {
            shouldStop.store (true);
            if (thread.joinable())
                thread.join();
        }

        // Counts finished blocks; the test waits on it to be sure blocks ran after its last load.
        std::atomic<int> blocks { 0 };
        // Latched true the first time any scanned output sample is NaN or infinite; never reset.
        std::atomic<bool> nonFiniteOutput { false };

    private:
        void run()
        {
            juce::MidiBuffer midi;
            // Carried across blocks so the sine, advancing 0.0571 per sample, stays continuous
            // from one block to the next.
            int phase = 0;

            while (! shouldStop.load())
            {
                // Clearing first leaves every channel but 0 silent.
                buffer.clear();
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (0, i, 0.3f * std::sin ((float) (phase++) * 0.0571f));

                processor.processBlock (buffer, midi);

                // Only channels 0 and 1 are scanned.
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        if (! std::isfinite (buffer.getSample (channel, i)))
                            nonFiniteOutput.store (true);

                blocks.fetch_add (1);
            }
        }

        VoltbloomAudioProcessor& processor;
        juce::AudioBuffer<float> buffer;
        std::atomic<bool> shouldStop { false };
        std::thread thread;
    };
}

// The message thread loads and clears impulse responses, and polls the published readouts the
// way the editor's timer does, while blocks run; ThreadSanitizer builds watch for races.
TEST (CabinetStress, LoadsAndClearsWhileBlocksRun)
{
    // createTempFile only picks a fresh name; the directory is made from it on the next line.
    const auto folder = juce::File::createTempFile ("cabinet-stress");
    ASSERT_TRUE (folder.createDirectory());
    ::setenv ("TMPDIR", folder.getFullPathName().toRawUTF8(), 1);

    // getCurrentIRSize is compared with these at the end, indexed by lastLoaded.
    const int lengths[] { 64, 240, 700 };
    std::vector<juce::File> files;
    for (const auto length : lengths)
    {
        files.push_back (folder.getChildFile ("response-" + juce::String (length) + ".wav"));
        writeResponse (files.back(), length, 48000.0);
    }

    VoltbloomAudioProcessor processor;
    processor.parameters.getParameter ("autogain")->setValueNotifyingHost (0.0f);

    juce::Random random (1234);
    auto lastLoaded = -1;
    float polled = 0.0f;

    // The second round prepares the same processor again at a smaller block while it still holds
    // the round-one response, which the assertion after prepareToPlay checks.
    for (const auto blockSize : { 256, 128 })
    {
        // The device stops around a preparation, which keeps whatever response is set.
        processor.setRateAndBufferSizeDetails (48000.0, blockSize);
        processor.prepareToPlay (48000.0, blockSize);
        ASSERT_TRUE (processor.irLoaded.load());

        AudioThread audio (processor, blockSize);

        for (int step = 0; step < 1000; ++step)
        {
            // Half the steps load a random file, a quarter clear, and a quarter load and clear
            // back to back.
            switch (random.nextInt (4))
            {
                case 0:
                case 1:
                    lastLoaded = random.nextInt ((int) files.size());
                    processor.loadImpulseResponse (files[(size_t) lastLoaded]);
                    // irFileName must change at once on the calling thread, whenever the audio
                    // thread takes the response.
                    EXPECT_EQ (processor.irFileName, files[(size_t) lastLoaded].getFileName());
                    break;
                case 2:
                    processor.clearImpulseResponse();
                    lastLoaded = -1;
                    EXPECT_FALSE (processor.irLoaded.load());
                    break;
                default:
                    // Load and clear before a block can take the load.
                    processor.loadImpulseResponse (files[0]);
                    processor.clearImpulseResponse();
                    lastLoaded = -1;
                    break;
            }

            // Relaxed loads suffice: the sum only has to stay finite, and reading while blocks
            // write gives ThreadSanitizer the chance to flag the readouts.
            polled += processor.inputRmsDb.load (std::memory_order_relaxed)
                    + processor.outputPeakDb.load (std::memory_order_relaxed)
                    + processor.spectrumBands[17].load (std::memory_order_relaxed)
                    + (float) processor.plateVoltage.load (std::memory_order_relaxed);

            // Sleeping on about a third of the steps lets blocks run between some changes while
            // others come back to back.
            if (random.nextInt (3) == 0)
                juce::Thread::sleep (1);
        }

        // Finish on a known response.
        lastLoaded = 2;
        processor.loadImpulseResponse (files[2]);

        // Waits for 50 more blocks so the audio thread has processed after the final load before
        // it stops.
        const auto blocksBefore = audio.blocks.load();
        while (audio.blocks.load() < blocksBefore + 50)
            std::this_thread::yield();
        audio.stop();

        EXPECT_GT (audio.blocks.load(), 100);
        EXPECT_FALSE (audio.nonFiniteOutput.load());
    }

    EXPECT_TRUE (std::isfinite (polled));

    // With the audio thread gone, this thread plays on until the last load is in place.
    juce::AudioBuffer<float> buffer (juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()), 128);
    juce::MidiBuffer midi;
    // Up to 2000 blocks, 1 ms apart, until the convolution reports the 700-sample response,
    // allowing for it to arrive only after some blocks.
    for (int attempt = 0; attempt < 2000 && processor.convolution.getCurrentIRSize() != lengths[lastLoaded]; ++attempt)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        juce::Thread::sleep (1);
    }
    EXPECT_EQ (processor.convolution.getCurrentIRSize(), lengths[lastLoaded]);
    EXPECT_TRUE (processor.irLoaded.load());
    EXPECT_EQ (processor.irFilePath, files[2].getFullPathName());

    // Removes the WAV files and the folder.
    folder.deleteRecursively();
}
