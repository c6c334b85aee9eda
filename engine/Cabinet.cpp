#include "VoltbloomAudioProcessor.h"

#include "BinaryData.h"
#include "DiagnosticLog.h"

namespace
{
    constexpr auto builtInImpulseResponseName = "4 x 12 Cabinet";
    constexpr auto builtInImpulseResponseFileName = "Voltbloom_default_ir.wav";

    /** The same settings for the built-in response and user files: both channels, silence
        trimmed, the whole length, normalised. */
    void loadIntoConvolution (juce::dsp::Convolution& convolution, const juce::File& file)
    {
        convolution.loadImpulseResponse (file,
                                         juce::dsp::Convolution::Stereo::yes,
                                         juce::dsp::Convolution::Trim::yes,
                                         0,
                                         juce::dsp::Convolution::Normalise::yes);
    }
}

//==============================================================================
// The convolution belongs to the audio side: prepareToPlay and processBlock (which never run
// at the same time) are the only callers of its prepare, load, reset and process. JUCE's
// convolution must not be loaded or reset while it processes, so the message thread never
// touches it: a clear raises convolutionResetPending and a user load fills the pending-file
// slot, and the audio thread carries both out before its next use of the convolution.

void VoltbloomAudioProcessor::loadBuiltInImpulseResponse()
{
    const auto startMs = juce::Time::getMillisecondCounterHiRes();

    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (builtInImpulseResponseFileName);
    // The outcome is judged by looking at the file afterwards.
    file.replaceWithData (BinaryData::_2_x_12_CABINET_WAV, (size_t) BinaryData::_2_x_12_CABINET_WAVSize);

    if (file.existsAsFile())
    {
        loadIntoConvolution (convolution, file);
        irFileName = builtInImpulseResponseName;
        irFilePath = {};
        irLoaded.store (true, std::memory_order_release);
    }

    DiagnosticLog::writeLine ("TIMING: IR loaded in "
                              + DiagnosticLog::formatMilliseconds (juce::Time::getMillisecondCounterHiRes() - startMs) + "ms");
}

void VoltbloomAudioProcessor::loadImpulseResponse (const juce::File& file)
{
    {
        const juce::SpinLock::ScopedLockType lock (pendingImpulseResponseLock);
        pendingImpulseResponseFile = file;
        impulseResponseLoadPending.store (true, std::memory_order_release);
    }

    irFileName = file.getFileName();
    irFilePath = file.getFullPathName();
    irLoaded.store (true, std::memory_order_release);
}

void VoltbloomAudioProcessor::clearImpulseResponse()
{
    convolutionResetPending.store (true, std::memory_order_release);

    {
        // A load that the audio thread has not taken yet is void now.
        const juce::SpinLock::ScopedLockType lock (pendingImpulseResponseLock);
        impulseResponseLoadPending.store (false, std::memory_order_release);
    }

    irFileName = {};
    irFilePath = {};
    irLoaded.store (false, std::memory_order_release);
}

void VoltbloomAudioProcessor::processCabinet (juce::AudioBuffer<float>& buffer)
{
    if (convolutionResetPending.exchange (false, std::memory_order_acq_rel))
        convolution.reset();

    if (impulseResponseLoadPending.load (std::memory_order_acquire))
    {
        // Never wait for the message thread: when it is filling the slot, the next block takes it.
        const juce::SpinLock::ScopedTryLockType lock (pendingImpulseResponseLock);

        // The file is copied by reference count into the loader's queue, which allocates nothing here.
        if (lock.isLocked() && impulseResponseLoadPending.exchange (false, std::memory_order_acq_rel))
            loadIntoConvolution (convolution, pendingImpulseResponseFile);
    }

    // JUCE's convolution handles mono and stereo only: handed more channels, it copies its left
    // output over all the others. Those are the node buses, which the cabinet must leave alone.
    const auto channels = juce::jmin (2, buffer.getNumChannels());
    const auto numSamples = buffer.getNumSamples();
    if (channels == 0 || numSamples == 0 || convolutionBlockSize <= 0)
        return;

    // Its crossfade buffers hold one prepared block; a longer block goes through in pieces.
    const auto chunk = juce::jmin (convolutionBlockSize, numSamples);

    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) channels, (size_t) numSamples);
    for (int start = 0; start < numSamples; start += chunk)
    {
        auto part = block.getSubBlock ((size_t) start, (size_t) juce::jmin (chunk, numSamples - start));
        convolution.process (juce::dsp::ProcessContextReplacing<float> (part));
    }
}
