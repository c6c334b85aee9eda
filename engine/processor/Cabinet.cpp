// The processor's cabinet: the built-in impulse response, user files through the loader, and the convolution step.
#include "VoltbloomAudioProcessor.h"

#include "BinaryData.h"
#include "DiagnosticLog.h"

#include <cmath>

namespace
{
    constexpr auto builtInImpulseResponseName = "4 x 12 Cabinet";
    constexpr auto builtInImpulseResponseFileName = "Voltbloom_default_ir.wav";

    /** The same settings for the built-in response and user files: both channels, silence
        trimmed, the whole length, normalised. */
    void loadIntoConvolution (juce::dsp::Convolution& convolution, juce::AudioBuffer<float>&& response, double sampleRate)
    {
        convolution.loadImpulseResponse (std::move (response), sampleRate,
                                         juce::dsp::Convolution::Stereo::yes,
                                         juce::dsp::Convolution::Trim::yes,
                                         juce::dsp::Convolution::Normalise::yes);
    }

    /** True for well-formed UTF-8: every sequence complete, none overlong, no surrogates,
        nothing past U+10FFFF. JUCE's own check lets a lead byte followed by plain letters pass. */
    bool isWellFormedUtf8 (const char* text)
    {
        for (auto* byte = reinterpret_cast<const juce::uint8*> (text); *byte != 0;)
        {
            const auto lead = *byte++;

            if (lead < 0x80)
                continue;

            int following = 0;
            juce::uint32 character = 0, smallest = 0;

            if (lead >= 0xc2 && lead <= 0xdf)      { following = 1; character = lead & 0x1fu; smallest = 0x80; }
            else if (lead >= 0xe0 && lead <= 0xef) { following = 2; character = lead & 0x0fu; smallest = 0x800; }
            else if (lead >= 0xf0 && lead <= 0xf4) { following = 3; character = lead & 0x07u; smallest = 0x10000; }
            else                                   return false;

            // The terminating zero is no continuation byte, so a cut sequence stops here.
            for (; following > 0; --following, ++byte)
            {
                if ((*byte & 0xc0u) != 0x80u)
                    return false;

                character = (character << 6) | (*byte & 0x3fu);
            }

            if (character < smallest || character > 0x10ffff || (character >= 0xd800 && character <= 0xdfff))
                return false;
        }

        return true;
    }
}

//==============================================================================
// The convolution belongs to the audio side: prepareToPlay and processBlock (which never run
// at the same time) are the only callers of its prepare, load, reset and process. JUCE's
// convolution must not be loaded or reset while it processes, so the message thread never
// touches it: a clear raises convolutionResetPending, and user files are read and decoded by
// impulseResponseLoader, whose finished responses the audio thread hands to the convolution.
// JUCE's own file loading is never used: a file that hangs or throws there stops its loader
// thread for good.

void VoltbloomAudioProcessor::loadBuiltInImpulseResponse()
{
    const auto startMs = juce::Time::getMillisecondCounterHiRes();

    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (builtInImpulseResponseFileName);
    // The outcome is judged by looking at the file afterwards.
    file.replaceWithData (BinaryData::_2_x_12_CABINET_WAV, (size_t) BinaryData::_2_x_12_CABINET_WAVSize);

    if (file.existsAsFile())
    {
        // The same bytes, taken from the program rather than from a folder anyone can write to.
        auto builtIn = ImpulseResponseLoader::decodeBuiltIn();
        impulseResponseLoader.cancel();
        loadIntoConvolution (convolution, std::move (builtIn.buffer), builtIn.sampleRate);
        irFileName = builtInImpulseResponseName;
        irFilePath = {};
        irLoaded.store (true, std::memory_order_release);
    }

    DiagnosticLog::writeLine ("TIMING: IR loaded in "
                              + DiagnosticLog::formatMilliseconds (juce::Time::getMillisecondCounterHiRes() - startMs) + "ms");
}

void VoltbloomAudioProcessor::loadImpulseResponse (const juce::File& file)
{
    // A folder listing hands over a name's bytes as they are on disk, even when they are not
    // UTF-8 (a Latin-1 name from an old archive). The saved state's XML reads them back as
    // UTF-8, naming another file, and JUCE's own string functions disagree about where such a
    // character ends; such a file is refused here rather than kept until the next start.
    const auto queued = isWellFormedUtf8 (file.getFullPathName().toRawUTF8())
                            ? impulseResponseLoader.request (file)
                            : juce::Result::fail ("its path is not UTF-8 text, which the saved state cannot keep");

    if (queued.failed())
    {
        impulseResponseLoader.requestBuiltIn();
        showBuiltInAfterFailure (file.getFullPathName(), queued.getErrorMessage());
        return;
    }

    irFileName = file.getFileName();
    irFilePath = file.getFullPathName();
    irLoaded.store (true, std::memory_order_release);
    irStatusChanges.fetch_add (1, std::memory_order_relaxed);
}

void VoltbloomAudioProcessor::showBuiltInAfterFailure (const juce::String& path, const juce::String& reason)
{
    DiagnosticLog::writeLine ("IR file not loaded, using the built-in cabinet: " + path + ": " + reason);

    irFileName = builtInImpulseResponseName;
    irFilePath = {};
    irLoaded.store (true, std::memory_order_release);
    irStatusChanges.fetch_add (1, std::memory_order_relaxed);
}

void VoltbloomAudioProcessor::clearImpulseResponse()
{
    convolutionResetPending.store (true, std::memory_order_release);

    // A response still being read, or decoded but not yet taken, is void now.
    impulseResponseLoader.cancel();

    irFileName = {};
    irFilePath = {};
    irLoaded.store (false, std::memory_order_release);
    irStatusChanges.fetch_add (1, std::memory_order_relaxed);
}

void VoltbloomAudioProcessor::processCabinet (juce::AudioBuffer<float>& buffer)
{
    if (convolutionResetPending.load (std::memory_order_relaxed)
        && convolutionResetPending.exchange (false, std::memory_order_acq_rel))
        convolution.reset();

    // Only buffer pointers change hands here; the convolution queues the response for its
    // own loader thread without allocating.
    double responseRate = 0.0;
    if (impulseResponseLoader.takeReady (takenResponse, responseRate))
        loadIntoConvolution (convolution, std::move (takenResponse), responseRate);

    // JUCE's convolution handles mono and stereo only: handed more channels, it copies its left
    // output over all the others. Those are the node buses, which the cabinet must leave alone.
    const auto channels = juce::jmin (2, buffer.getNumChannels());
    const auto numSamples = buffer.getNumSamples();
    if (channels == 0 || numSamples == 0 || convolutionBlockSize <= 0)
        return;

    // The convolution keeps every sample it is given in its history: one NaN or infinity would
    // make all its later output non-finite, until the next response is loaded.
    for (int channel = 0; channel < channels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }

    // Its crossfade buffers hold one prepared block; a longer block goes through in pieces.
    const auto chunk = juce::jmin (convolutionBlockSize, numSamples);

    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) channels, (size_t) numSamples);
    for (int start = 0; start < numSamples; start += chunk)
    {
        auto part = block.getSubBlock ((size_t) start, (size_t) juce::jmin (chunk, numSamples - start));
        convolution.process (juce::dsp::ProcessContextReplacing<float> (part));
    }
}
