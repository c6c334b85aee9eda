/*
 * Gives the processor's impulse-response loader files that are not proper responses and checks
 * that each is refused quickly, with its reason logged, while the built-in cabinet takes over. The
 * rejected files include pipes, devices, folders, unreadable and oversized files, cut-short files
 * and files with lying headers. The file also checks the loader's in-memory decode against JUCE's
 * own reader and its file-loading convolution. The fixture points TMPDIR at a private folder,
 * prepares a processor at 48 kHz with 512-sample blocks, and plays blocks until the built-in
 * response arrives, recording its size. playUntil is how every test waits: it plays a block, notes
 * whether the loader is idle, delivers its failures, and stops once the wanted size shows.
 */
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "AllocationCounter.h"
#include "BinaryData.h"
#include "HostileFiles.h"
#include "StderrCapture.h"
#include "VoltbloomAudioProcessor.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>

namespace
{
    // Writes a WAV of the given shape holding a decaying signal whose two channels start with
    // opposite signs. The file is deleted first because JUCE's FileOutputStream writes onto the
    // end of an existing file.
    void writeWav (const juce::File& file, int channels, int length, double rate, int bits)
    {
        file.deleteFile();
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned int) channels, bits, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> buffer (channels, length);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample (c, i, ((i + c) % 2 == 0 ? 0.8f : -0.6f) * std::pow (0.97f, (float) i) + 0.01f);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, length));
    }

    // Stores value as four bytes, least significant first, starting at offset; the block must
    // already hold offset + 4 bytes.
    void putLittleEndian (juce::MemoryBlock& block, size_t offset, juce::uint32 value)
    {
        for (int i = 0; i < 4; ++i)
            static_cast<juce::uint8*> (block.getData())[offset + (size_t) i] = (juce::uint8) (value >> (8 * i));
    }

    /** A canonical 44-byte WAV header (PCM or float) followed by the given number of real data bytes. */
    juce::MemoryBlock wavWithClaim (int formatTag, int bits, juce::uint32 claimedDataBytes, size_t realDataBytes)
    {
        // The block is zero-filled on creation, then every header field is written below.
        juce::MemoryBlock block (44 + realDataBytes, true);
        auto* b = static_cast<char*> (block.getData());
        std::memcpy (b, "RIFF", 4);
        // The RIFF size counts the 36 header bytes after this field plus the claimed data, in
        // 32-bit arithmetic, so a claim of 0xFFFFFFF0 wraps it round to 20.
        putLittleEndian (block, 4, 36 + claimedDataBytes);
        std::memcpy (b + 8, "WAVEfmt ", 8);
        putLittleEndian (block, 16, 16);
        putLittleEndian (block, 20, (juce::uint32) formatTag | (1u << 16));       // format, one channel
        putLittleEndian (block, 24, 48000);
        // Byte rate for one channel is 48000 × bits / 8, e.g. 96000 for 16 bits.
        putLittleEndian (block, 28, 48000u * (juce::uint32) bits / 8);
        // Block align, the bytes in one one-channel frame, goes in the low half and bits per
        // sample in the high half.
        putLittleEndian (block, 32, (juce::uint32) (bits / 8) | ((juce::uint32) bits << 16));
        std::memcpy (b + 36, "data", 4);
        // This is the claimed data size; only realDataBytes actually follow, and the hostile cases
        // are built on that mismatch.
        putLittleEndian (block, 40, claimedDataBytes);
        for (size_t i = 44; i < block.getSize(); ++i)
            b[i] = (char) (i * 7);
        return block;
    }

    /** A processor with a private temporary folder, playing blocks the way the device does. */
    class ImpulseResponseFilesTest : public ::testing::Test
    {
    protected:
        // Saves TMPDIR and points it at a fresh folder, so anything made there during the test
        // lands where TearDown removes it.
        void SetUp() override
        {
            if (const auto* previous = std::getenv ("TMPDIR"))
                savedTmpDir = previous;

            // createTempFile only picks an unused name; createDirectory turns it into a folder.
            folder = juce::File::createTempFile ("ir-files");
            ASSERT_TRUE (folder.createDirectory());
            ::setenv ("TMPDIR", folder.getFullPathName().toRawUTF8(), 1);

            processor = std::make_unique<VoltbloomAudioProcessor>();
            processor->parameters.getParameter ("autogain")->setValueNotifyingHost (0.0f);
            processor->setRateAndBufferSizeDetails (48000.0, 512);
            {
                StderrCapture quiet;
                processor->prepareToPlay (48000.0, 512);
            }
            // The built-in cabinet arrives from the loader thread. Any response over 1000 samples
            // is taken as the built-in one, and its size becomes the mark that later fall-backs
            // must reach.
            ASSERT_TRUE (playUntil ([] (int size) { return size > 1000; }));
            builtInSize = processor->convolution.getCurrentIRSize();
        }

        void TearDown() override
        {
            // The processor is destroyed first, while TMPDIR still names the test folder, so its
            // loader is gone before the folder is removed.
            processor.reset();

            // TMPDIR gets its old value back, or is removed if it had none.
            if (savedTmpDir.has_value())
                ::setenv ("TMPDIR", savedTmpDir->c_str(), 1);
            else
                ::unsetenv ("TMPDIR");

            folder.deleteRecursively();
        }

        void processOneBlock()
        {
            // The buffer is sized for the wider of the input and output layouts without
            // reallocating, then cleared so only channel 0 carries signal.
            buffer.setSize (juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels()), 512, false, false, true);
            buffer.clear();
            // phase keeps counting across calls, so the sine runs on unbroken from one block to
            // the next.
            for (int i = 0; i < 512; ++i)
                buffer.setSample (0, i, 0.3f * std::sin ((float) (phase++) * 0.0571f));
            juce::MidiBuffer midi;
            processor->processBlock (buffer, midi);
        }

        /** Plays until the loader is done and the convolution holds a response of the wanted
            size; failures found by the loader reach the processor as the message loop would
            deliver them. */
        bool playUntil (const std::function<bool (int)>& wanted)
        {
            // Gives up after 3000 blocks, each followed by a millisecond's sleep.
            for (int attempt = 0; attempt < 3000; ++attempt)
            {
                processOneBlock();
                const auto idle = ! processor->impulseResponseLoader.isBusy();
                processor->impulseResponseLoader.deliverFailures();
                if (idle && wanted (processor->convolution.getCurrentIRSize()))
                    return true;
                juce::Thread::sleep (1);
            }
            return false;
        }

        // Starts a load and waits until the loader is idle, whatever size results. Returns
        // everything written to stderr in the meantime.
        std::string load (const juce::File& file)
        {
            StderrCapture capture;
            processor->loadImpulseResponse (file);
            playUntil ([] (int) { return true; });
            return capture.finish();
        }

        std::unique_ptr<VoltbloomAudioProcessor> processor;
        juce::AudioBuffer<float> buffer;
        juce::File folder;
        std::optional<std::string> savedTmpDir;
        int phase = 0;
        // Size of the built-in response as measured in SetUp; fall-back checks wait for exactly
        // this size.
        int builtInSize = 0;
    };

    // One hostile case: a label for the trace, a function that makes the file in the test folder,
    // and text the log must contain. std::string::find finds an empty reason at position 0, so
    // those cases require only the generic fall-back line.
    struct FileKind
    {
        const char* kind;
        std::function<juce::File (const juce::File& folder)> make;
        const char* reason;
    };

    // Replaces the file's contents with the given bytes and returns the same file, so a case's
    // lambda can return it directly.
    juce::File writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
    {
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }
}

TEST_F (ImpulseResponseFilesTest, HostileFilesAreRefusedAndTheBuiltInCabinetShown)
{
    // Each case must end on the built-in cabinet, with its reason text in the log, within two
    // seconds.
    const FileKind kinds[] = {
        { "FIFO", [] (const juce::File& f) { auto file = f.getChildFile ("pipe.wav"); HostileFiles::makeFifo (file); return file; }, "not a regular file" },
        { "unreadable", [] (const juce::File& f)
          {
              auto file = f.getChildFile ("locked.wav");
              // A valid response is written first and then stripped of all permissions, so it is
              // refused at opening rather than at parsing.
              writeWav (file, 1, 100, 48000.0, 24);
              ::chmod (file.getFullPathName().toRawUTF8(), 0);
              return file;
          }, "cannot be opened" },
        { "folder", [] (const juce::File& f) { auto file = f.getChildFile ("folder.wav"); file.createDirectory(); return file; }, "is a folder" },
        { "device", [] (const juce::File&) { return juce::File ("/dev/zero"); }, "not a regular file" },
        { "lying header", [] (const juce::File& f) { return writeBytes (f.getChildFile ("lying.wav"), wavWithClaim (1, 16, 0xFFFFFFF0u, 9)); }, "" },
        { "1 GiB of floats claimed", [] (const juce::File& f) { return writeBytes (f.getChildFile ("float.wav"), wavWithClaim (3, 32, 1u << 30, 64)); }, "" },
        { "cut short", [] (const juce::File& f)
          {
              auto file = f.getChildFile ("cut.wav");
              writeWav (file, 2, 4000, 48000.0, 24);
              juce::MemoryBlock whole;
              file.loadFileAsData (whole);
              // Halving a valid 2-channel, 4000-frame file leaves a header that claims more data
              // than remains.
              whole.setSize (whole.getSize() / 2);
              return writeBytes (file, whole);
          }, "claims more" },
        { "oversized", [] (const juce::File& f) { auto file = f.getChildFile ("huge.wav"); HostileFiles::makeSparse (file, ImpulseResponseLoader::maxFileBytes + 1); return file; }, "larger than" },
        { "not audio", [] (const juce::File& f) { auto file = f.getChildFile ("notes.wav"); file.replaceWithText ("not a wave file"); return file; }, "not an audio file" },
        { "samples of 0 bits", [] (const juce::File& f)
          {
              // An AIFF whose header names 0-bit samples: JUCE's reader divided by zero on it.
              juce::MemoryOutputStream aiff;
              aiff.write ("FORM", 4);
              // The FORM size counts the AIFF type (4), the COMM chunk with its header (8 + 18)
              // and the junk chunk with its header (8 + 40): 78 in all.
              aiff.writeIntBigEndian (4 + (8 + 18) + (8 + 8 + 32));
              // 32 frames, no sample data chunk: JUCE takes the count from the header.
              aiff.write ("AIFFCOMM", 8);
              // The COMM chunk is 18 bytes long. The form type and the COMM id went out together
              // in the eight bytes written just before.
              aiff.writeIntBigEndian (18);
              const unsigned char common[] { 0, 1, 0, 0, 0, 32, 0, 0, 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
              aiff.write (common, sizeof (common));
              aiff.write ("junk", 4);
              // The junk chunk's stated length, 40, matches the bytes that follow it, so the outer
              // chunk sizes stay consistent.
              aiff.writeIntBigEndian (8 + 32);
              aiff.writeRepeatedByte (0x11, 8 + 32);
              return writeBytes (f.getChildFile ("zero-bits.aiff"), aiff.getMemoryBlock());
          }, "0 bits" },
        { "loop list claimed past the end", [] (const juce::File& f)
          {
              // A sampler chunk that claims 512 MiB in a file of a few hundred bytes.
              auto file = f.getChildFile ("loops.wav");
              writeWav (file, 1, 100, 48000.0, 16);
              juce::MemoryBlock bytes;
              file.loadFileAsData (bytes);
              const unsigned char chunk[] { 's', 'm', 'p', 'l', 0, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0 };
              bytes.append (chunk, sizeof (chunk));
              // Appending the chunk grows the file, so the RIFF size at offset 4 is rewritten as
              // the total size minus its own 8-byte header.
              putLittleEndian (bytes, 4, (juce::uint32) bytes.getSize() - 8);
              return writeBytes (file, bytes);
          }, "claims more than the file holds" },
        { "3000 channels", [] (const juce::File& f)
          {
              // Frames wider than JUCE's read buffer: its reader used to loop for ever on them.
              auto bytes = wavWithClaim (1, 16, 12000, 12000);
              // 3000 channels of 16 bits make a block align of 6000 bytes per frame, so the 12000
              // data bytes hold exactly two frames.
              putLittleEndian (bytes, 20, 1u | (3000u << 16));
              putLittleEndian (bytes, 32, 6000u | (16u << 16));
              return writeBytes (f.getChildFile ("wide.wav"), bytes);
          }, "too wide" },
    };

    const auto good = folder.getChildFile ("good.wav");
    // One channel of 200 samples, the size each recovery wait looks for.
    writeWav (good, 1, 200, 48000.0, 24);

    for (const auto& k : kinds)
    {
        SCOPED_TRACE (k.kind);
        const auto file = k.make (folder);

        // A user file first, so that the fall-back is seen to replace it.
        load (good);
        ASSERT_TRUE (playUntil ([] (int size) { return size == 200; }));
        ASSERT_EQ (processor->irFileName, "good.wav");

        // The clock covers both the refused load and the wait for the fall-back, which together
        // must take under two seconds.
        const auto started = std::chrono::steady_clock::now();
        std::string log;
        {
            HostileFiles::ScopedUnprivilegedFileAccess asAUser;
            StderrCapture capture;
            processor->loadImpulseResponse (file);
            log = capture.finish();
        }
        {
            StderrCapture capture;
            // Waiting for exactly the built-in size shows that the cabinet replaced good.wav's 200
            // samples; on failure, the current size is printed. The two captured logs are joined,
            // so the reason may appear either during the call or while failures are delivered.
            EXPECT_TRUE (playUntil ([this] (int size) { return size == builtInSize; })) << processor->convolution.getCurrentIRSize();
            log += capture.finish();
        }
        EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (2));

        // The built-in cabinet counts as loaded, shown under its display name and with no path.
        EXPECT_TRUE (processor->irLoaded.load());
        EXPECT_EQ (processor->irFileName, "4 x 12 Cabinet");
        EXPECT_EQ (processor->irFilePath, "");
        // The generic line must name the refused file's full path, and the case's own reason must
        // appear too.
        EXPECT_NE (log.find ("IR file not loaded, using the built-in cabinet: " + file.getFullPathName().toStdString()), std::string::npos) << log;
        EXPECT_NE (log.find (k.reason), std::string::npos) << log;

        // Nothing of it is saved as the user's response.
        juce::MemoryBlock state;
        // After the fall-back, the saved state carries no IRLoader element at all, naming neither
        // the refused file nor good.wav.
        processor->getStateInformation (state);
        EXPECT_FALSE (state.toString().contains ("IRLoader"));
    }

    // Later loads still work.
    load (good);
    EXPECT_TRUE (playUntil ([] (int size) { return size == 200; }));
    EXPECT_EQ (processor->irFileName, "good.wav");

    // And the processor goes at once, taking the convolution's loader with it.
    const auto started = std::chrono::steady_clock::now();
    processor.reset();
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (2));
}

TEST_F (ImpulseResponseFilesTest, ARestoredStateNamingAFifoFallsBackToTheBuiltInCabinet)
{
    const auto pipe = folder.getChildFile ("saved.wav");
    ASSERT_TRUE (HostileFiles::makeFifo (pipe));

    // A saved state built by hand: the current parameter tree plus an IRLoader child whose path
    // names a FIFO.
    auto xml = processor->parameters.copyState().createXml();
    auto* irLoader = xml->createNewChildElement ("IRLoader");
    irLoader->setAttribute ("filePath", pipe.getFullPathName());
    irLoader->setAttribute ("fileName", "saved.wav");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);

    StderrCapture capture;
    processor->setStateInformation (block.getData(), (int) block.getSize());
    // The restore takes the same refusal path as a direct load: the reason is logged, the built-in
    // size is reached, and the name and path are reset.
    EXPECT_TRUE (playUntil ([this] (int size) { return size == builtInSize; }));
    EXPECT_NE (capture.finish().find ("not a regular file"), std::string::npos);
    EXPECT_EQ (processor->irFileName, "4 x 12 Cabinet");
    EXPECT_EQ (processor->irFilePath, "");
}

TEST (ImpulseResponseDecoding, TheBufferPathSoundsLikeJucesFileLoader)
{
    // A stereo 44.1 kHz response played at 48 kHz: channels, trimming, resampling and
    // normalising all take part.
    const auto file = juce::File::createTempFile (".wav");
    // 3000 stereo samples at 44.1 kHz, later played at 48 kHz.
    writeWav (file, 2, 3000, 44100.0, 24);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    ImpulseResponseLoader::Decoded decoded;
    // decode gives the file's raw content: both channels, all 3000 samples and the file's own
    // rate, with no trimming or resampling yet.
    ASSERT_TRUE (ImpulseResponseLoader::decode (bytes.getData(), bytes.getSize(), decoded).wasOk());
    EXPECT_EQ (decoded.buffer.getNumChannels(), 2);
    EXPECT_EQ (decoded.buffer.getNumSamples(), 3000);
    EXPECT_EQ (decoded.sampleRate, 44100.0);

    const juce::dsp::ProcessSpec setup { 48000.0, 256, 2 };
    juce::dsp::Convolution fromFile, fromBuffer;
    fromFile.prepare (setup);
    fromBuffer.prepare (setup);
    // Both paths use the same settings: stereo, trimmed and normalised. The file path is given a
    // size of 0, which JUCE takes as the whole file.
    fromFile.loadImpulseResponse (file, juce::dsp::Convolution::Stereo::yes, juce::dsp::Convolution::Trim::yes, 0,
                                  juce::dsp::Convolution::Normalise::yes);
    fromBuffer.loadImpulseResponse (std::move (decoded.buffer), decoded.sampleRate, juce::dsp::Convolution::Stereo::yes,
                                    juce::dsp::Convolution::Trim::yes, juce::dsp::Convolution::Normalise::yes);

    // A fixed seed, so the noise is the same on every run.
    juce::Random random (7);
    juce::AudioBuffer<float> a (2, 256), b (2, 256);
    int identicalBlocks = 0;

    for (int block = 0; block < 4000 && identicalBlocks < 60; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                a.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
        // b starts as an exact copy, so the two engines always hear identical input.
        b.makeCopyOf (a);

        juce::dsp::AudioBlock<float> blockA (a), blockB (b);
        fromFile.process (juce::dsp::ProcessContextReplacing<float> (blockA));
        fromBuffer.process (juce::dsp::ProcessContextReplacing<float> (blockB));

        // While either convolution still reports a response of at most one sample, its load has
        // not landed; the block is not counted and the loader threads get a millisecond.
        if (fromFile.getCurrentIRSize() <= 1 || fromBuffer.getCurrentIRSize() <= 1)
        {
            juce::Thread::sleep (1);
            continue;
        }

        // Once both crossfades are over and both new engines have heard more input than the
        // response is long, every sample is the same.
        if (++identicalBlocks < 40)
            continue;

        // Counted blocks 40 through 60, 21 in all, are compared: every sample of both channels
        // must agree within gtest's float tolerance.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_FLOAT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << " sample " << i;
    }

    // Reaching 60 shows that both responses loaded within the 4000-block limit; otherwise the loop
    // ran out and fewer blocks were compared.
    EXPECT_EQ (identicalBlocks, 60);
    // Both paths must end with the same response length after trimming and resampling.
    EXPECT_EQ (fromFile.getCurrentIRSize(), fromBuffer.getCurrentIRSize());
    file.deleteFile();
}

TEST (ImpulseResponseDecoding, FilesWithMetadataChunksGiveTheSamplesJucesReaderGives)
{
    // Metadata that the writers store as extra chunks beside the audio, which decode has to step
    // over to reach the samples.
    juce::StringPairArray metadata;
    metadata.set ("bwav description", "Our room");
    metadata.set ("MidiUnityNote", "60");
    metadata.set ("NumSampleLoops", "1");
    metadata.set ("Loop0Start", "10");
    metadata.set ("Loop0End", "200");
    metadata.set ("Loop0Type", "0");

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;

    // Once as WAV and once as AIFF, each at 44.1 kHz, stereo and 24-bit.
    for (juce::AudioFormat* format : { (juce::AudioFormat*) &wav, (juce::AudioFormat*) &aiff })
    {
        SCOPED_TRACE (format->getFormatName().toStdString());
        juce::MemoryBlock bytes;
        {
            // The writer lives only inside these braces; destroying it finishes the file in bytes
            // before anything reads it.
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format->createWriterFor (new juce::MemoryOutputStream (bytes, false), 44100.0, 2, 24, metadata, 0));
            ASSERT_NE (writer, nullptr);
            juce::AudioBuffer<float> buffer (2, 500);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 500; ++i)
                    buffer.setSample (c, i, (i % 3 == c ? 0.7f : -0.4f) * std::pow (0.99f, (float) i));
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, 500));
        }

        std::unique_ptr<juce::AudioFormatReader> reference (
            format->createReaderFor (new juce::MemoryInputStream (bytes, false), true));
        ASSERT_NE (reference, nullptr);
        // Confirms that the metadata really reached the file; without it, the test would only
        // compare plain files.
        ASSERT_FALSE (reference->metadataValues.getAllKeys().isEmpty());
        juce::AudioBuffer<float> expected (2, 500);
        // JUCE's own reader provides the reference samples, read whole with both channels.
        ASSERT_TRUE (reference->read (&expected, 0, 500, 0, true, true));

        ImpulseResponseLoader::Decoded decoded;
        ASSERT_TRUE (ImpulseResponseLoader::decode (bytes.getData(), bytes.getSize(), decoded).wasOk());
        ASSERT_EQ (decoded.buffer.getNumChannels(), 2);
        ASSERT_EQ (decoded.buffer.getNumSamples(), 500);
        EXPECT_EQ (decoded.sampleRate, 44100.0);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 500; ++i)
                ASSERT_EQ (decoded.buffer.getSample (c, i), expected.getSample (c, i)) << "channel " << c << " sample " << i;
    }
}
