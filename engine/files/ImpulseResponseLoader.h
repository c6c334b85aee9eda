#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include "RegularFile.h"

#include <functional>

/**
    Reads impulse-response files for the cabinet and hands the decoded responses to the audio
    thread, which passes them to the convolution's buffer-taking load.

    The file is opened and checked on the caller's thread (regular file, size), so a FIFO or a
    device is refused at once; reading, checking the header's claims against the file, and
    decoding happen on a worker thread of this loader. A response that fails on the worker
    is replaced by the built-in one, and the failure reaches the message thread through
    onFailure. Nothing here ever blocks the audio thread or lets a file hang a thread.
*/
class ImpulseResponseLoader final : private juce::Thread,
                                    private juce::AsyncUpdater
{
public:
    /** Far beyond any cabinet or room response, and small enough to hold in memory at once. */
    static constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024;
    /** About 44 seconds at 48 kHz. */
    static constexpr juce::int64 maxFrames = 1 << 21;
    static constexpr double minSampleRate = 8000.0, maxSampleRate = 768000.0;

    /** A decoded response: one or two channels, as the convolution's own file loader reads it. */
    struct Decoded
    {
        juce::AudioBuffer<float> buffer;
        double sampleRate = 0.0;
    };

    /** Decodes the bytes of an audio file (WAV, AIFF, FLAC, Ogg Vorbis); the reason when they
        do not hold a usable response. Safe on any bytes. */
    static juce::Result decode (const void* data, size_t numBytes, Decoded& destination);

    /** The built-in cabinet response, decoded from the embedded resource. */
    static Decoded decodeBuiltIn();

    ImpulseResponseLoader();
    /** Stops the worker; a read in progress is bounded by maxFileBytes. */
    ~ImpulseResponseLoader() override;

    /** Message thread: opens and checks the file, then queues it for decoding. A refused file
        queues nothing and says why. Any earlier request is void. */
    juce::Result request (const juce::File& file);

    /** Message thread: queues the built-in response. Any earlier request is void. */
    void requestBuiltIn();

    /** Message thread: voids every request, and a decoded response not yet taken. */
    void cancel();

    /** Audio thread: moves a decoded response that is ready into the arguments. Never waits,
        never allocates. */
    bool takeReady (juce::AudioBuffer<float>& destination, double& sampleRate) noexcept;

    /** True while a request waits to be read or is being read and decoded. */
    bool isBusy() const;

    /** Called on the message thread for a queued file that failed on the worker (its full path
        and the reason); the built-in response is already on its way in its place. */
    std::function<void (const juce::String& path, const juce::String& reason)> onFailure;

    /** Delivers a pending failure now (for callers without a running message loop). */
    void deliverFailures() { handleUpdateNowIfNeeded(); }

private:
    struct Job
    {
        juce::uint32 id = 0;
        bool builtIn = false;
        juce::String path;
        RegularFile::Handle handle;
    };

    void run() override;
    void handleAsyncUpdate() override;
    void publish (juce::uint32 id, Decoded&& decoded);

    juce::uint32 queue (Job&& job);

    mutable juce::CriticalSection jobLock;
    juce::uint32 latestRequest = 0;
    std::unique_ptr<Job> nextJob;
    bool working = false;
    juce::WaitableEvent jobArrived;

    // The audio thread only ever tries this lock.
    juce::SpinLock readyLock;
    juce::AudioBuffer<float> readyBuffer;
    double readySampleRate = 0.0;
    std::atomic<bool> hasReady { false };

    juce::CriticalSection failureLock;
    juce::uint32 failedRequest = 0;
    juce::String failedPath, failureReason;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImpulseResponseLoader)
};
