/*
 * Tests the cabinet stage of VoltbloomAudioProcessor: how prepareToPlay writes the built-in
 * response to a temporary folder, loads it and logs TIMING lines to standard error. It also covers
 * how loadImpulseResponse and clearImpulseResponse change the names, the loaded flag and the
 * convolution's response length. A fixture points TMPDIR at a private folder, so the built-in
 * copy's presence can be checked. It plays a continuous tone block by block, because the
 * convolution takes up a new response only on a later block. Further cases check failing loads,
 * the node buses across a response switch, heap allocations, and blocks longer than prepared.
 */
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "AllocationCounter.h"
#include "BinaryData.h"
#include "StderrCapture.h"
#include "VoltbloomAudioProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    // Splits the captured text into lines and keeps only those starting with "TIMING:", so other
    // standard error output cannot change the line counts the tests assert.
    std::vector<std::string> timingLines (const std::string& text)
    {
        std::vector<std::string> lines;
        const juce::StringArray all = juce::StringArray::fromLines (juce::String (text));
        for (const auto& line : all)
            if (line.startsWith ("TIMING:"))
                lines.push_back (line.toStdString());
        return lines;
    }

    // Both patterns require whole milliseconds followed by exactly one decimal, and regex_match
    // must match the entire line.
    const std::regex irLine { R"(TIMING: IR loaded in \d+\.\dms)" };
    const std::regex totalLine { R"(TIMING: prepareToPlay total: \d+\.\dms)" };

    /** Writes a mono WAV of the given samples. */
    void writeWav (const juce::File& file, const std::vector<float>& samples, double rate)
    {
        // Deleting first makes the writer start from an empty file instead of writing over an
        // older, longer one.
        file.deleteFile();
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::FileOutputStream (file), rate, 1, 24, {}, 0));
        // A failed ASSERT here returns from this helper only, not from the calling test.
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> buffer (1, (int) samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            buffer.setSample (0, (int) i, samples[i]);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
    }

    /** A decaying response with every sample well above the trim threshold, so its loaded
        length is its file length. */
    std::vector<float> decayingResponse (int length)
    {
        std::vector<float> samples ((size_t) length);
        for (int i = 0; i < length; ++i)
            samples[(size_t) i] = (i % 2 == 0 ? 0.8f : -0.6f) * std::pow (0.97f, (float) i) + 0.01f;
        return samples;
    }

    /**
        A processor whose temporary folder is private to the test (the built-in response is
        written there), fed a guitar-like tone through processBlock.
    */
    class CabinetTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Any previous TMPDIR is kept so TearDown can put it back.
            if (const auto* previous = std::getenv ("TMPDIR"))
                savedTmpDir = previous;

            // createTempFile gives a unique path that does not exist yet, and createDirectory
            // turns it into the folder. TMPDIR then points at that folder, where the built-in copy
            // is expected.
            tempFolder = juce::File::createTempFile ("cabinet");
            ASSERT_TRUE (tempFolder.createDirectory());
            ::setenv ("TMPDIR", tempFolder.getFullPathName().toRawUTF8(), 1);
            builtInCopy = tempFolder.getChildFile ("Voltbloom_default_ir.wav");

            setParameter ("autogain", 0.0f);
        }

        void TearDown() override
        {
            if (savedTmpDir.has_value())
                ::setenv ("TMPDIR", savedTmpDir->c_str(), 1);
            else
                ::unsetenv ("TMPDIR");

            // Removes the folder along with every file the test or the processor wrote into it.
            tempFolder.deleteRecursively();
        }

        void setParameter (const char* id, float plainValue)
        {
            // A missing ID fails the test here. The plain value is converted to the parameter's
            // 0-to-1 range and then set with host notification.
            auto* parameter = processor.parameters.getParameter (id);
            ASSERT_NE (parameter, nullptr);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        }

        /** Returns what prepareToPlay wrote to standard error. */
        std::string prepare (double rate, int block)
        {
            // The rate and block size are set first so the processor's own reported details agree
            // with the prepareToPlay arguments. Only prepareToPlay's standard error is captured.
            processor.setRateAndBufferSizeDetails (rate, block);
            StderrCapture capture;
            processor.prepareToPlay (rate, block);
            return capture.finish();
        }

        void processOneBlock (int numSamples = 512)
        {
            // The buffer must hold every input and output channel, node buses included. The final
            // true lets setSize reuse existing memory when it is large enough, which keeps the
            // allocation counts at zero.
            buffer.setSize (juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()),
                            numSamples, false, false, true);
            buffer.clear();
            // phase carries on across calls, so consecutive blocks join into one unbroken tone of
            // 0.0571 radians per sample.
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (0, i, 0.3f * std::sin ((float) (phase++) * 0.0571f));

            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
        }

        /** The convolution builds responses on its own thread and switches at a later block:
            keep playing until it reports the wanted length (or give up after two seconds). */
        bool playUntilResponseLength (const std::function<bool (int)>& wanted)
        {
            // Up to 2000 tries with a 1 ms sleep each, so at least about two seconds pass before
            // giving up, leaving the background build time to finish.
            for (int attempt = 0; attempt < 2000; ++attempt)
            {
                processOneBlock();
                // After each block the predicate receives the convolution's current response
                // length in samples.
                if (wanted (processor.convolution.getCurrentIRSize()))
                    return true;
                juce::Thread::sleep (1);
            }
            return false;
        }

        VoltbloomAudioProcessor processor;
        juce::AudioBuffer<float> buffer;
        // builtInCopy is the path inside the private folder where prepareToPlay is expected to
        // write the built-in response.
        juce::File tempFolder, builtInCopy;
        // Empty when TMPDIR was unset before the test.
        std::optional<std::string> savedTmpDir;
        // Sample counter for the tone, never reset between blocks.
        int phase = 0;
    };
}

TEST_F (CabinetTest, FirstPreparationWritesAndLoadsTheBuiltInResponse)
{
    // The private folder is new, so no copy can exist before the first preparation.
    ASSERT_FALSE (builtInCopy.exists());

    const auto log = prepare (44100.0, 512);

    juce::MemoryBlock written;
    ASSERT_TRUE (builtInCopy.loadFileAsData (written));
    // The written file must match the embedded WAV byte for byte.
    EXPECT_EQ (written, juce::MemoryBlock (BinaryData::_2_x_12_CABINET_WAV, (size_t) BinaryData::_2_x_12_CABINET_WAVSize));

    EXPECT_TRUE (processor.irLoaded.load());
    EXPECT_EQ (processor.irFileName, "4 x 12 Cabinet");
    // An empty path marks the built-in response as opposed to a user file.
    EXPECT_EQ (processor.irFilePath, "");

    const auto lines = timingLines (log);
    // A first preparation logs two TIMING lines: the response load first, then the total.
    ASSERT_EQ (lines.size(), 2u) << log;
    EXPECT_TRUE (std::regex_match (lines[0], irLine)) << lines[0];
    EXPECT_TRUE (std::regex_match (lines[1], totalLine)) << lines[1];

    // The built-in response reaches the convolution (at most its 3137 frames once its silent
    // tail is trimmed).
    EXPECT_TRUE (playUntilResponseLength ([] (int size) { return size > 1000 && size <= 3137; }))
        << processor.convolution.getCurrentIRSize();
}

TEST_F (CabinetTest, LaterPreparationsKeepTheLoadedResponse)
{
    prepare (44100.0, 512);
    ASSERT_TRUE (playUntilResponseLength ([] (int size) { return size > 1000; }));
    const auto lengthAt44k = processor.convolution.getCurrentIRSize();
    // Deleting the copy shows whether the second preparation writes it again; it must not.
    ASSERT_TRUE (builtInCopy.deleteFile());

    const auto log = prepare (48000.0, 256);

    const auto lines = timingLines (log);
    ASSERT_EQ (lines.size(), 1u) << log;
    EXPECT_TRUE (std::regex_match (lines[0], totalLine)) << lines[0];
    EXPECT_FALSE (builtInCopy.exists());
    EXPECT_TRUE (processor.irLoaded.load());
    EXPECT_EQ (processor.irFileName, "4 x 12 Cabinet");

    // Still the built-in response, now resampled to 48 kHz.
    processOneBlock (256);
    // The same response at the new rate scales its length by 48000/44100; for example, 3000 frames
    // at 44.1 kHz become about 3265, within 2.
    EXPECT_NEAR (processor.convolution.getCurrentIRSize(), lengthAt44k * 48000.0 / 44100.0, 2.0);
}

TEST_F (CabinetTest, ClearRemovesTheResponseUntilTheNextPreparation)
{
    prepare (44100.0, 512);
    // The clear comes straight after preparation, before any block has run.
    processor.clearImpulseResponse();

    EXPECT_FALSE (processor.irLoaded.load());
    EXPECT_EQ (processor.irFileName, "");
    EXPECT_EQ (processor.irFilePath, "");

    // Blocks run without the cabinet meanwhile; the cleared response is never written back.
    for (int i = 0; i < 20; ++i)
        processOneBlock();
    // Twenty blocks later the flag is still down, so those blocks did not restore the cleared
    // response.
    EXPECT_FALSE (processor.irLoaded.load());

    ASSERT_TRUE (builtInCopy.deleteFile());
    // After a clear, a preparation loads again and writes a fresh copy, so both TIMING lines
    // return.
    const auto log = prepare (44100.0, 256);

    const auto lines = timingLines (log);
    ASSERT_EQ (lines.size(), 2u) << log;
    EXPECT_TRUE (std::regex_match (lines[0], irLine));
    EXPECT_TRUE (std::regex_match (lines[1], totalLine));
    EXPECT_TRUE (builtInCopy.existsAsFile());
    EXPECT_TRUE (processor.irLoaded.load());
    EXPECT_EQ (processor.irFileName, "4 x 12 Cabinet");
}

TEST_F (CabinetTest, UnwritableTemporaryFolderLoadsNothingButStillLogs)
{
    // A folder below a plain file can never be created.
    const auto plainFile = tempFolder.getChildFile ("not-a-folder");
    // With TMPDIR set to a path under this plain file, the folder for the copy can never be
    // created.
    ASSERT_TRUE (plainFile.replaceWithText ("x"));
    ::setenv ("TMPDIR", plainFile.getChildFile ("tmp").getFullPathName().toRawUTF8(), 1);

    const auto log = prepare (44100.0, 512);

    EXPECT_FALSE (processor.irLoaded.load());
    EXPECT_EQ (processor.irFileName, "");
    const auto lines = timingLines (log);
    // Both the load line and the total are logged even though nothing was loaded.
    ASSERT_EQ (lines.size(), 2u) << log;
    EXPECT_TRUE (std::regex_match (lines[0], irLine));

    // The next preparation tries again.
    ::setenv ("TMPDIR", tempFolder.getFullPathName().toRawUTF8(), 1);
    // With TMPDIR back on the private folder, this preparation loads the response and writes the
    // copy.
    prepare (44100.0, 512);
    EXPECT_TRUE (processor.irLoaded.load());
    EXPECT_TRUE (builtInCopy.existsAsFile());
}

TEST_F (CabinetTest, UserFileLoadSetsTheNamesAndReachesTheConvolution)
{
    prepare (48000.0, 512);
    ASSERT_TRUE (playUntilResponseLength ([] (int size) { return size > 1000; }));

    const auto userFile = tempFolder.getChildFile ("My Room.wav");
    // The file is written at the prepared rate, so there is no resampling and the loaded length is
    // exactly 200.
    writeWav (userFile, decayingResponse (200), 48000.0);

    processor.loadImpulseResponse (userFile);

    EXPECT_TRUE (processor.irLoaded.load());
    // A user load stores the file name with its extension, plus the full path.
    EXPECT_EQ (processor.irFileName, "My Room.wav");
    EXPECT_EQ (processor.irFilePath, userFile.getFullPathName());
    EXPECT_TRUE (playUntilResponseLength ([] (int size) { return size == 200; }))
        << processor.convolution.getCurrentIRSize();

    // A later preparation keeps the user's response and writes no built-in copy.
    ASSERT_TRUE (builtInCopy.deleteFile());
    // Preparing again at the same rate logs only the total and keeps the 200-sample response
    // straight away, without playing blocks first.
    const auto lines = timingLines (prepare (48000.0, 1024));
    EXPECT_EQ (lines.size(), 1u);
    EXPECT_EQ (processor.irFileName, "My Room.wav");
    EXPECT_EQ (processor.convolution.getCurrentIRSize(), 200);
}

TEST_F (CabinetTest, ClearThenLoadDuringPlaybackEndsWithTheNewResponse)
{
    prepare (48000.0, 512);
    ASSERT_TRUE (playUntilResponseLength ([] (int size) { return size > 1000; }));

    const auto first = tempFolder.getChildFile ("first.wav");
    const auto second = tempFolder.getChildFile ("second.wav");
    writeWav (first, decayingResponse (300), 48000.0);
    writeWav (second, decayingResponse (120), 48000.0);

    // Load, then clear before any block took it: the load is void.
    processor.loadImpulseResponse (first);
    processor.clearImpulseResponse();
    // Fifty blocks give the convolution a chance to act on the voided load; irLoaded must still be
    // false afterwards.
    for (int i = 0; i < 50; ++i)
        processOneBlock();
    EXPECT_FALSE (processor.irLoaded.load());

    // A second clear comes before the next load; the later load must still win and end at 120
    // samples.
    processor.clearImpulseResponse();
    processor.loadImpulseResponse (second);
    EXPECT_EQ (processor.irFileName, "second.wav");
    EXPECT_TRUE (playUntilResponseLength ([] (int size) { return size == 120; }))
        << processor.convolution.getCurrentIRSize();
}

TEST_F (CabinetTest, UnreadableUserFileShowsTheBuiltInCabinet)
{
    prepare (48000.0, 512);

    const auto notAudio = tempFolder.getChildFile ("notes.wav");
    ASSERT_TRUE (notAudio.replaceWithText ("not a wave file"));
    {
        // The capture here only keeps the failure messages out of the test output.
        StderrCapture quiet;
        processor.loadImpulseResponse (notAudio);

        // Blocks run while the loader is busy, and deliverFailures is called on each pass plus
        // once after, so the failure is handled before the checks below.
        for (int i = 0; i < 2000 && processor.impulseResponseLoader.isBusy(); ++i)
        {
            processOneBlock();
            processor.impulseResponseLoader.deliverFailures();
            juce::Thread::sleep (1);
        }
        processor.impulseResponseLoader.deliverFailures();
    }

    // After the failed load the built-in response shows as loaded, with an empty path.
    EXPECT_TRUE (processor.irLoaded.load());
    EXPECT_EQ (processor.irFileName, "4 x 12 Cabinet");
    EXPECT_EQ (processor.irFilePath, "");

    // A hundred blocks after the failure must produce only finite samples on both main channels.
    for (int i = 0; i < 100; ++i)
    {
        processOneBlock();
        for (int channel = 0; channel < 2; ++channel)
            for (int s = 0; s < buffer.getNumSamples(); ++s)
                ASSERT_TRUE (std::isfinite (buffer.getSample (channel, s)));
    }
}

TEST_F (CabinetTest, CabinetLeavesTheNodeBusesAlone)
{
    prepare (48000.0, 512);
    ASSERT_TRUE (playUntilResponseLength ([] (int size) { return size > 1000; }));

    const auto userFile = tempFolder.getChildFile ("short.wav");
    writeWav (userFile, decayingResponse (100), 48000.0);
    processor.loadImpulseResponse (userFile);

    // Across the switch to the new response (a crossfade inside the convolution) each node bus
    // still carries exactly its tap.
    for (int block = 0; block < 300; ++block)
    {
        processOneBlock();
        for (int node = 0; node < 10; ++node)
        {
            // Node n lives on output bus n + 1; getChannelIndexInProcessBlockBuffer gives where
            // that bus's first channel sits in the shared buffer.
            const auto* bus = processor.getBus (false, node + 1);
            ASSERT_NE (bus, nullptr);
            const auto first = bus->getChannelIndexInProcessBlockBuffer (0);
            for (int channel = 0; channel < 2; ++channel)
                for (int s = 0; s < buffer.getNumSamples(); ++s)
                    ASSERT_EQ (buffer.getSample (first + channel, s),
                               processor.nodeBuffers[(size_t) node].getSample (channel, s))
                        << "node " << node << " block " << block << " sample " << s;
        }
        // The loop stops once the new 100-sample response is in use and more than a hundred blocks
        // have been checked.
        if (processor.convolution.getCurrentIRSize() == 100 && block > 100)
            break;
    }
    EXPECT_EQ (processor.convolution.getCurrentIRSize(), 100);
}

TEST_F (CabinetTest, BlocksAllocateNothingWhileTheCabinetAndSpectrumRun)
{
    // The spectrum display must be on by default, so its analysis work falls inside the counted
    // blocks.
    ASSERT_GT (processor.parameters.getRawParameterValue ("spectrum_viz")->load(), 0.5f);
    prepare (48000.0, 512);
    ASSERT_TRUE (playUntilResponseLength ([] (int size) { return size > 1000; }));

    const auto userFile = tempFolder.getChildFile ("user.wav");
    writeWav (userFile, decayingResponse (150), 48000.0);
    // Sizing the buffer before the counted region lets processOneBlock's setSize get by without
    // new memory.
    buffer.setSize (buffer.getNumChannels(), 512);

    {
        ScopedAllocationCount count;
        for (int i = 0; i < 16; ++i) // 8192 samples: four spectrum analyses
            processOneBlock();
        EXPECT_EQ (count.finish(), 0u);
    }

    // The message thread's clear and load allocate there; the blocks that carry them out must not.
    processor.clearImpulseResponse();
    processor.loadImpulseResponse (userFile);

    {
        ScopedAllocationCount count;
        // The counted region covers the blocks that apply the clear and the load, plus thirty more
        // after the switch.
        const auto switched = playUntilResponseLength ([] (int size) { return size == 150; });
        for (int i = 0; i < 30; ++i)
            processOneBlock();
        EXPECT_EQ (count.finish(), 0u);
        EXPECT_TRUE (switched);
    }
}

TEST_F (CabinetTest, BlocksLongerThanPreparedPassTheCabinetWhole)
{
    // The processor is prepared for 256 samples, while the blocks below carry 4096.
    prepare (48000.0, 256);
    ASSERT_TRUE (playUntilResponseLength ([] (int size) { return size > 1000; }));

    const auto userFile = tempFolder.getChildFile ("long blocks.wav");
    writeWav (userFile, decayingResponse (90), 48000.0);
    processor.loadImpulseResponse (userFile);

    // Across the crossfade to the new response, blocks of 4096 samples (sixteen prepared blocks).
    auto blocksAfterSwitch = 0;
    // Runs until three blocks have used the new 90-sample response, or until 2000 blocks pass;
    // sleeping only while waiting gives the background build time.
    for (int block = 0; block < 2000 && blocksAfterSwitch < 3; ++block)
    {
        processOneBlock (4096);
        for (int channel = 0; channel < 2; ++channel)
            ASSERT_LT (buffer.getMagnitude (channel, 0, 4096), 100.0f) << "block " << block;

        if (processor.convolution.getCurrentIRSize() == 90)
            ++blocksAfterSwitch;
        else
            juce::Thread::sleep (1);
    }
    EXPECT_EQ (blocksAfterSwitch, 3);
}
