#pragma once

#include <juce_core/juce_core.h>

/**
    The one way Voltbloom writes a file (presets, the window-size file, the settings file):
    the bytes go to a new temporary file in the target's folder, every write is checked
    (short writes included), the data is flushed to disk, the temporary file is renamed over
    the target and the folder itself is flushed.

    On any failure the temporary file is removed, the earlier file stays exactly as it was,
    and the caller is told why; success is only reported once the new file is on disk.
*/
class AtomicFileWriter final
{
public:
    static juce::Result write (const juce::File& target, const void* data, size_t numBytes);

    /** The text as UTF-8 bytes, without a byte-order mark and with its line ends as they are. */
    static juce::Result writeText (const juce::File& target, const juce::String& text);

private:
    AtomicFileWriter() = delete;
};
