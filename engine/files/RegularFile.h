#pragma once

#include <juce_core/juce_core.h>

/**
    The one rule for every file Voltbloom reads from outside (presets, impulse responses, the
    window-size file, the settings file): it must be a regular file, checked on the descriptor
    that is actually read, opened without blocking, and no larger than the caller's limit.

    A FIFO, a device, a folder or a socket named like one of our files would otherwise block a
    reader for ever or feed it without end.
*/
class RegularFile final
{
public:
    /** An open, checked regular file; closes its descriptor when it goes. */
    class Handle final
    {
    public:
        Handle() = default;
        Handle (Handle&&) noexcept;
        Handle& operator= (Handle&&) noexcept;
        ~Handle();

        bool isOpen() const noexcept { return fd >= 0; }
        /** The size the file had when it was opened. */
        juce::int64 getSize() const noexcept { return size; }

        /** Reads the whole file, at most maxBytes; fails for a file that turns out longer or
            cannot be read. */
        juce::Result readAll (juce::int64 maxBytes, juce::MemoryBlock& destination);

    private:
        friend class RegularFile;
        int fd = -1;
        juce::int64 size = 0;

        JUCE_DECLARE_NON_COPYABLE (Handle)
    };

    /** Opens a file for reading if it is a regular file of at most maxBytes; the reason otherwise. */
    static juce::Result open (const juce::File& file, juce::int64 maxBytes, Handle& handle);

    /** Opens and reads a whole regular file of at most maxBytes. */
    static juce::Result read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& destination);

    /** Reads a whole regular file as text (UTF-8, or UTF-16 with a byte-order mark, as JUCE reads text files). */
    static juce::Result readText (const juce::File& file, juce::int64 maxBytes, juce::String& destination);

    /** True for an existing regular file (symbolic links followed); never opens it. */
    static bool exists (const juce::File& file);

private:
    RegularFile() = delete;
};
