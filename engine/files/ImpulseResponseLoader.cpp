#include "ImpulseResponseLoader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "BinaryData.h"

#include <cmath>
#include <cstring>

namespace
{
    bool isUncompressed (const juce::AudioFormatReader& reader)
    {
        return reader.getFormatName() == "WAV file" || reader.getFormatName() == "AIFF file";
    }

    /** A WAV or AIFF file cut down to the chunks that carry its sound ("fmt " and "data", or
        "COMM" and "SSND"), in `kept`; other files leave `kept` empty. JUCE's readers of the
        metadata chunks (loops, markers, categories, text) trust the sizes those chunks claim
        and read past their buffers, or allocate and walk what they claim, on a hostile file; a
        cabinet response needs none of them. False when a chunk other than the sample data,
        whose claim is checked once the header is read, claims more than the file holds. */
    bool keepSoundChunks (const juce::uint8* bytes, size_t numBytes, juce::MemoryBlock& kept)
    {
        kept.reset();

        const auto isWav = numBytes >= 12 && std::memcmp (bytes, "RIFF", 4) == 0 && std::memcmp (bytes + 8, "WAVE", 4) == 0;
        const auto isAiff = numBytes >= 12 && std::memcmp (bytes, "FORM", 4) == 0
                             && (std::memcmp (bytes + 8, "AIFF", 4) == 0 || std::memcmp (bytes + 8, "AIFC", 4) == 0);

        if (! isWav && ! isAiff)
            return true;

        const auto readSize = [isWav] (const juce::uint8* at) -> juce::uint64
        {
            return isWav ? juce::ByteOrder::littleEndianInt (at) : juce::ByteOrder::bigEndianInt (at);
        };

        const auto* formatChunk = isWav ? "fmt " : "COMM";
        const auto* dataChunk = isWav ? "data" : "SSND";
        // Like JUCE, only what the container's own size covers.
        const auto end = (size_t) juce::jmin ((juce::uint64) numBytes, 8 + readSize (bytes + 4));

        juce::MemoryOutputStream out (kept, false);
        out.write (bytes, 12);

        for (size_t position = 12; position + 8 <= end;)
        {
            const auto* header = bytes + position;
            const auto size = readSize (header + 4);
            const auto held = (juce::uint64) (numBytes - position - 8);
            const auto isData = std::memcmp (header, dataChunk, 4) == 0;

            if (size > held && ! isData)
                return false;

            if (isData || std::memcmp (header, formatChunk, 4) == 0)
                out.write (header, (size_t) (8 + juce::jmin (size + (size & 1), held)));

            position += (size_t) juce::jmin (8 + size + (size & 1), (juce::uint64) numBytes);
        }

        out.flush();
        const auto containerSize = (juce::uint32) (kept.getSize() - 8);
        auto* sizeField = static_cast<juce::uint8*> (kept.getData()) + 4;

        for (int i = 0; i < 4; ++i)
            sizeField[i] = (juce::uint8) (containerSize >> (isWav ? 8 * i : 8 * (3 - i)));

        return true;
    }
}

//==============================================================================
juce::Result ImpulseResponseLoader::decode (const void* data, size_t numBytes, Decoded& destination)
{
    destination = {};

    if (data == nullptr || numBytes == 0)
        return juce::Result::fail ("the file is empty");

    juce::MemoryBlock soundChunks;

    if (! keepSoundChunks (static_cast<const juce::uint8*> (data), numBytes, soundChunks))
        return juce::Result::fail ("its header claims more than the file holds");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const auto* toRead = soundChunks.isEmpty() ? data : soundChunks.getData();
    const auto bytesToRead = soundChunks.isEmpty() ? numBytes : soundChunks.getSize();

    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (toRead, bytesToRead, false)));

    if (reader == nullptr)
        return juce::Result::fail ("it is not an audio file we can read");

    const auto frames = reader->lengthInSamples;
    const auto channels = (int) reader->numChannels;
    const auto rate = reader->sampleRate;

    if (channels < 1 || frames < 1)
        return juce::Result::fail ("it holds no samples");

    if (! std::isfinite (rate) || rate < minSampleRate || rate > maxSampleRate)
        return juce::Result::fail ("its sample rate " + juce::String (rate) + " Hz is out of range");

    if (frames > maxFrames)
        return juce::Result::fail ("it is longer than " + juce::String (maxFrames) + " samples");

    // The header names the data's size; JUCE believes it, and a file that claims more than it
    // holds would make it allocate for the claim and read past the end.
    if (isUncompressed (*reader))
    {
        // JUCE's readers divide by the bytes of a frame, which a sample narrower than a byte makes
        // zero, and step through the data one 5760-byte buffer of whole frames at a time, which
        // never moves on when a frame is wider than that.
        if (reader->bitsPerSample < 8)
            return juce::Result::fail ("its samples of " + juce::String (reader->bitsPerSample) + " bits cannot be read");

        constexpr juce::int64 widestReadableFrame = 480 * 3 * 4;
        const auto frameBytes = (juce::int64) channels * (juce::int64) reader->bitsPerSample / 8;

        if (frameBytes > widestReadableFrame)
            return juce::Result::fail ("its frames of " + juce::String (frameBytes) + " bytes are too wide to read");

        const auto bytesPerFrame = (juce::int64) channels * (juce::int64) juce::jmax (1u, reader->bitsPerSample / 8);

        if (frames > (juce::int64) numBytes / bytesPerFrame)
            return juce::Result::fail ("its header claims more samples than the file holds");
    }

    // The convolution's own file loader reads at most two channels, the whole length.
    Decoded decoded;
    decoded.sampleRate = rate;
    decoded.buffer.setSize (juce::jlimit (1, 2, channels), (int) frames);
    decoded.buffer.clear();

    try
    {
        if (! reader->read (decoded.buffer.getArrayOfWritePointers(), decoded.buffer.getNumChannels(), 0, (int) frames))
            return juce::Result::fail ("its samples cannot be read");
    }
    catch (const std::exception& e)
    {
        return juce::Result::fail ("its samples cannot be read (" + juce::String (e.what()) + ")");
    }

    // One NaN in a response would turn every later output sample into NaN.
    for (int channel = 0; channel < decoded.buffer.getNumChannels(); ++channel)
    {
        const auto* samples = decoded.buffer.getReadPointer (channel);

        for (int i = 0; i < decoded.buffer.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                return juce::Result::fail ("it holds samples that are not finite numbers");
    }

    destination = std::move (decoded);
    return juce::Result::ok();
}

ImpulseResponseLoader::Decoded ImpulseResponseLoader::decodeBuiltIn()
{
    Decoded decoded;
    const auto result = decode (BinaryData::_2_x_12_CABINET_WAV, (size_t) BinaryData::_2_x_12_CABINET_WAVSize, decoded);
    jassert (result.wasOk());
    juce::ignoreUnused (result);
    return decoded;
}

//==============================================================================
ImpulseResponseLoader::ImpulseResponseLoader()
    : juce::Thread ("Voltbloom IR reader")
{
}

ImpulseResponseLoader::~ImpulseResponseLoader()
{
    cancelPendingUpdate();
    signalThreadShouldExit();
    jobArrived.signal();
    stopThread (-1);
}

juce::uint32 ImpulseResponseLoader::queue (Job&& job)
{
    juce::uint32 id = 0;

    {
        const juce::ScopedLock lock (jobLock);
        id = job.id = ++latestRequest;
        nextJob = std::make_unique<Job> (std::move (job));
    }

    if (! isThreadRunning())
        startThread();

    jobArrived.signal();
    return id;
}

juce::Result ImpulseResponseLoader::request (const juce::File& file)
{
    Job job;
    job.path = file.getFullPathName();

    const auto opened = RegularFile::open (file, maxFileBytes, job.handle);

    if (opened.failed())
    {
        cancel();
        return opened;
    }

    queue (std::move (job));
    return juce::Result::ok();
}

void ImpulseResponseLoader::requestBuiltIn()
{
    Job job;
    job.builtIn = true;
    queue (std::move (job));
}

void ImpulseResponseLoader::cancel()
{
    {
        const juce::ScopedLock lock (jobLock);
        ++latestRequest;
        nextJob = nullptr;
    }

    // Freed here, on the message thread; the audio thread may hold the lock for a moment.
    juce::AudioBuffer<float> discarded;
    {
        const juce::SpinLock::ScopedLockType lock (readyLock);
        hasReady.store (false, std::memory_order_release);
        std::swap (discarded, readyBuffer);
    }
}

bool ImpulseResponseLoader::takeReady (juce::AudioBuffer<float>& destination, double& sampleRate) noexcept
{
    if (! hasReady.load (std::memory_order_acquire))
        return false;

    const juce::SpinLock::ScopedTryLockType lock (readyLock);

    if (! lock.isLocked() || ! hasReady.load (std::memory_order_acquire))
        return false;

    // Moves pointers only; the emptied buffer here frees nothing.
    destination = std::move (readyBuffer);
    sampleRate = readySampleRate;
    hasReady.store (false, std::memory_order_release);
    return true;
}

bool ImpulseResponseLoader::isBusy() const
{
    const juce::ScopedLock lock (jobLock);
    return nextJob != nullptr || working;
}

void ImpulseResponseLoader::publish (juce::uint32 id, Decoded&& decoded)
{
    juce::AudioBuffer<float> replaced;

    {
        // Under the job lock too, so a request or cancel in between voids this one for sure.
        const juce::ScopedLock jobs (jobLock);

        if (id != latestRequest)
            return;

        const juce::SpinLock::ScopedLockType lock (readyLock);
        std::swap (replaced, readyBuffer);
        readyBuffer = std::move (decoded.buffer);
        readySampleRate = decoded.sampleRate;
        hasReady.store (true, std::memory_order_release);
    }
}

void ImpulseResponseLoader::run()
{
    while (! threadShouldExit())
    {
        std::unique_ptr<Job> job;

        {
            const juce::ScopedLock lock (jobLock);
            job = std::move (nextJob);
            working = job != nullptr;
        }

        if (job == nullptr)
        {
            jobArrived.wait (-1);
            continue;
        }

        Decoded decoded;
        auto result = juce::Result::ok();

        if (job->builtIn)
        {
            decoded = decodeBuiltIn();
        }
        else
        {
            juce::MemoryBlock bytes;
            result = job->handle.readAll (maxFileBytes, bytes);

            if (result.wasOk())
                result = decode (bytes.getData(), bytes.getSize(), decoded);
        }

        if (result.failed())
        {
            {
                const juce::ScopedLock lock (failureLock);
                failedRequest = job->id;
                failedPath = job->path;
                failureReason = result.getErrorMessage();
            }

            decoded = decodeBuiltIn();
            triggerAsyncUpdate();
        }

        publish (job->id, std::move (decoded));

        const juce::ScopedLock lock (jobLock);
        working = false;
    }
}

void ImpulseResponseLoader::handleAsyncUpdate()
{
    juce::uint32 id = 0;
    juce::String path, reason;

    {
        const juce::ScopedLock lock (failureLock);
        id = std::exchange (failedRequest, 0u);
        path = failedPath;
        reason = failureReason;
    }

    bool current = false;
    {
        const juce::ScopedLock lock (jobLock);
        current = id != 0 && id == latestRequest;
    }

    if (current && onFailure != nullptr)
        onFailure (path, reason);
}
