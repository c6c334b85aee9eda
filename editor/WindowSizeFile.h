#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The window-size file, "Voltbloom_windowsize.txt" in the maker's per-user folder: the size the
    page last asked for, written as "<width>x<height>" with nothing else, and read back by the next
    editor so that it opens at that size.

    The folder belongs to the timing log, which creates it; writes here never create it.
*/
class WindowSizeFile final
{
public:
    static constexpr int defaultWidth = 483;
    static constexpr int defaultHeight = 578;

    /** The sizes a saved text may restore; anything else opens the editor at its default. */
    static constexpr int minWidth = 242, maxWidth = 1205;
    static constexpr int minHeight = 289, maxHeight = 867;

    static juce::File getFile();

    /** The size a file text names (width and height as x and y), or the default size when the
        text is not exactly two pieces around one lower-case "x" or the size lies outside the
        restorable range. Each number is read the way C's atoi reads it. */
    static juce::Point<int> parse (const juce::String& text);

    /** The size saved in the file, or the default size when there is no usable file. */
    static juce::Point<int> readSavedSize();

    /** The size as the next start will take it: a size outside the restorable range is scaled
        (keeping its shape) until it fits. */
    static juce::Point<int> fitToRestorableRange (int width, int height);

    /** Replaces the file with the size, fitted to the restorable range; the window keeps its
        size whatever the outcome, which is returned for the log. */
    static juce::Result write (int width, int height);

private:
    WindowSizeFile() = delete;
};
