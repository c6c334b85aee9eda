/*
 * Checks the timing log's helpers: the header built from a local time, appending text with every
 * line feed written as CR LF, dropping a write quietly when the file cannot take it, where the log
 * lives, and how durations are formatted. Each file test works inside a temporary folder that a
 * scoped helper creates and removes. Files are read back as raw bytes so that line endings can be
 * compared exactly.
 */
#include <gtest/gtest.h>

#include "DiagnosticLog.h"
#include "TimingLog.h"

#include <sys/stat.h>

namespace
{
    // Loads the whole file as raw bytes rather than as decoded text, so carriage returns reach the
    // comparison unchanged.
    juce::String bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block.toString();
    }

    // Owns one uniquely named temporary directory for a single test: createTempFile picks the
    // name, the constructor makes the directory and the destructor deletes it with all its
    // contents.
    struct ScopedTempFolder
    {
        ScopedTempFolder() { folder.createDirectory(); }
        ~ScopedTempFolder() { folder.deleteRecursively(); }

        juce::File folder = juce::File::createTempFile ("timing-log-test");
    };
}

TEST (EditorTimingLogTest, HeaderShowsTheLocalDateAndTimeInJucesForm)
{
    // juce::Time months count from zero, so 2 is March, and the final true asks for local time.
    // The hour prints without a leading zero while minutes and seconds keep two digits, giving
    // 9:05:07.
    const juce::Time thirdOfMarch (2026, 2, 3, 9, 5, 7, 0, true);
    EXPECT_EQ (TimingLog::makeHeader (thirdOfMarch), "\n=== Voltbloom Load 3 Mar 2026 9:05:07 ===\n");

    // Month 11 is December; the 999 milliseconds are dropped rather than rounded up into the next
    // year.
    const juce::Time newYearsEve (2025, 11, 31, 23, 59, 59, 999, true);
    EXPECT_EQ (TimingLog::makeHeader (newYearsEve), "\n=== Voltbloom Load 31 Dec 2025 23:59:59 ===\n");
}

TEST (EditorTimingLogTest, WritesAppendWithCrLfLineEnds)
{
    ScopedTempFolder temp;
    const auto file = temp.folder.getChildFile ("Voltbloom_timing.log");

    // The first append creates the file and the next two extend it. Every line feed, including the
    // header's leading one, must land on disk as CR LF.
    TimingLog::appendTo (file, TimingLog::makeHeader (juce::Time (2026, 2, 3, 9, 5, 7, 0, true)));
    TimingLog::appendTo (file, "Relays: 0.3ms\n");
    TimingLog::appendTo (file, ">>> TOTAL LOAD (JS ready): 1733.05ms <<<\n");

    EXPECT_EQ (bytesOf (file), "\r\n=== Voltbloom Load 3 Mar 2026 9:05:07 ===\r\n"
                               "Relays: 0.3ms\r\n"
                               ">>> TOTAL LOAD (JS ready): 1733.05ms <<<\r\n");
}

TEST (EditorTimingLogTest, AnUnwritableLogLosesTheLineQuietly)
{
    ScopedTempFolder temp;

    const auto inMissingFolder = temp.folder.getChildFile ("missing").getChildFile ("Voltbloom_timing.log");
    // The missing parent folder is not created on demand: the line is lost and the folder stays
    // absent.
    TimingLog::appendTo (inMissingFolder, "Relays: 0.3ms\n");
    EXPECT_FALSE (inMissingFolder.getParentDirectory().exists());

    const auto notAFile = temp.folder.getChildFile ("folder.log");
    ASSERT_TRUE (notAFile.createDirectory());
    // A directory standing at the log path stays a directory and is not replaced by a file.
    TimingLog::appendTo (notAFile, "Relays: 0.3ms\n");
    EXPECT_TRUE (notAFile.isDirectory());

    const auto readOnly = temp.folder.getChildFile ("Voltbloom_timing.log");
    ASSERT_TRUE (readOnly.replaceWithText ("old\r\n"));
    // Mode 0444 removes write permission for everyone, so the existing bytes must survive
    // unchanged.
    ASSERT_EQ (::chmod (readOnly.getFullPathName().toRawUTF8(), 0444), 0);

    // The superuser ignores permission bits, so under root this check would prove nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write read-only files";

    TimingLog::appendTo (readOnly, "CONSTRUCTOR TOTAL: 12.0ms\n");
    EXPECT_EQ (bytesOf (readOnly), "old\r\n");
}

TEST (EditorTimingLogTest, LogLivesInTheMakerFolderOfTheUserData)
{
    const auto userData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    EXPECT_EQ (TimingLog::getMakerFolder(), userData.getChildFile ("OrvelAudio"));
    EXPECT_EQ (TimingLog::getLogFile(), userData.getChildFile ("OrvelAudio").getChildFile ("Voltbloom_timing.log"));
}

// formatMilliseconds always gives one decimal, while juce::String (double) gives the default form
// used for totals. That form drops trailing zeros and switches to exponent notation with six
// significant digits for large values, so 1234567 becomes 1.23457e+06.
TEST (EditorTimingLogTest, DurationsHaveOneDecimalAndTotalsTheDefaultForm)
{
    struct Case { double ms; const char* oneDecimal; const char* defaultForm; };
    // 0.05000001 lies just above the halfway point, so it rounds up to 0.1 whatever the binary
    // form of 0.05 would do; 1733.0549 gives 1733.1 in one form and 1733.05 in the other.
    const Case cases[] = {
        { 0.04, "0.0", "0.04" },
        { 0.05000001, "0.1", "0.05" },
        { 12.0, "12.0", "12" },
        { 495.0, "495.0", "495" },
        { 1733.0549, "1733.1", "1733.05" },
        { 2737.744, "2737.7", "2737.74" },
        { 1234567.0, "1234567.0", "1.23457e+06" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ms);
        EXPECT_EQ (DiagnosticLog::formatMilliseconds (c.ms), c.oneDecimal);
        EXPECT_EQ (juce::String (c.ms), c.defaultForm);
    }
}
