#pragma once

#include <juce_core/juce_core.h>

/**
    The start-up timing log, "Voltbloom_timing.log" in the maker's per-user folder: every
    editor start appends its timings there, with CR LF line ends.

    Each write opens the file, appends and closes it again; a folder or file that cannot be
    written makes the write do nothing, as the log is only a diagnostic aid.
*/
class TimingLog final
{
public:
    /** The folder "OrvelAudio" in the per-user application-data folder. */
    static juce::File getMakerFolder();

    /** The log file inside the maker folder. */
    static juce::File getLogFile();

    /** Creates the maker folder when it is missing (the result is not checked). */
    static void createMakerFolder();

    /** Appends text to the log file, writing each line feed as CR LF. */
    static void append (const juce::String& text);

    /** Appends text to the given file, writing each line feed as CR LF. */
    static void appendTo (const juce::File& file, const juce::String& text);

    /** "\n=== Voltbloom Load <date and time> ===\n" for the start of an editor. */
    static juce::String makeHeader (juce::Time localTime);

private:
    TimingLog() = delete;
};
