/*
 * Appends timing text to a fixed log file in a maker folder under the user's application-data
 * directory. appendTo writes nothing when the stream fails to open, so createMakerFolder is meant
 * to run before logging.
 */
#include "TimingLog.h"

juce::File TimingLog::getMakerFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("OrvelAudio");
}

juce::File TimingLog::getLogFile()
{
    return getMakerFolder().getChildFile ("Voltbloom_timing.log");
}

void TimingLog::createMakerFolder()
{
    const auto folder = getMakerFolder();

    if (! folder.exists())
        folder.createDirectory();
}

void TimingLog::append (const juce::String& text)
{
    appendTo (getLogFile(), text);
}

void TimingLog::appendTo (const juce::File& file, const juce::String& text)
{
    // The 16384 is the stream's buffer size.
    juce::FileOutputStream stream (file, 16384);

    if (stream.openedOk())
        stream.writeText (text, false, false, "\r\n");
}

juce::String TimingLog::makeHeader (juce::Time localTime)
{
    // The leading newline separates each load's header from earlier entries in the file.
    return "\n=== Voltbloom Load " + localTime.toString (true, true, true, true) + " ===\n";
}
