/*
 * Exercises the file helpers against awkward files in a fresh temporary folder. RegularFile must
 * read only regular files up to a byte limit and say why it refused, and AtomicFileWriter must
 * either replace a file whole or leave the earlier one untouched, with no leftovers either way.
 * Every test builds its files inside the fixture's folder, and TearDown clears read-only flags
 * before deleting it, so a case that locked the folder cannot keep it from being removed.
 */
#include <gtest/gtest.h>

#include "AtomicFileWriter.h"
#include "HostileFiles.h"
#include "RegularFile.h"

#include <functional>

namespace
{
    class FileRulesTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // createTempFile only yields an unused path; createDirectory turns that path into the
            // test's folder.
            folder = juce::File::createTempFile ("file-rules");
            ASSERT_TRUE (folder.createDirectory());
        }

        void TearDown() override
        {
            folder.setReadOnly (false, true);
            folder.deleteRecursively();
        }

        // Sorting keeps the comparisons independent of the order in which the directory iterator
        // returns entries.
        juce::StringArray namesInFolder() const
        {
            juce::StringArray names;
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
                names.add (entry.getFile().getFileName());
            names.sort (false);
            return names;
        }

        juce::File folder;
    };

    struct ReadCase
    {
        const char* kind;
        std::function<juce::File (const juce::File& folder)> make;
        const char* reason; // empty when the read succeeds
    };
}

TEST_F (FileRulesTest, OnlyRegularFilesWithinTheLimitAreRead)
{
    const ReadCase cases[] = {
        { "regular", [] (const juce::File& f) { auto file = f.getChildFile ("ok.txt"); file.replaceWithText ("hello"); return file; }, "" },
        { "empty", [] (const juce::File& f) { auto file = f.getChildFile ("empty.txt"); file.create(); return file; }, "" },
        { "FIFO", [] (const juce::File& f) { auto file = f.getChildFile ("pipe"); HostileFiles::makeFifo (file); return file; }, "not a regular file" },
        { "folder", [] (const juce::File& f) { auto file = f.getChildFile ("sub"); file.createDirectory(); return file; }, "is a folder" },
        { "device", [] (const juce::File&) { return juce::File ("/dev/zero"); }, "not a regular file" },
        { "oversized", [] (const juce::File& f) { auto file = f.getChildFile ("big"); HostileFiles::makeSparse (file, 1025); return file; }, "larger than 1024 bytes" },
        { "missing", [] (const juce::File& f) { return f.getChildFile ("nothing here"); }, "cannot be opened" },
        { "unreadable", [] (const juce::File& f) { auto file = f.getChildFile ("secret"); file.replaceWithText ("x"); ::chmod (file.getFullPathName().toRawUTF8(), 0); return file; }, "cannot be opened" },
        // A /proc file says it is empty and is longer: the limit holds all the same.
        { "lying size", [] (const juce::File&) { return juce::File ("/proc/self/maps"); }, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        // The file is made before the unprivileged scope begins; the missing case makes nothing at
        // all.
        const auto file = c.make (folder);

        juce::MemoryBlock bytes;
        juce::Result result = juce::Result::ok();
        {
            HostileFiles::ScopedUnprivilegedFileAccess asAUser;
            // The oversized case's result comes from the second read, whose 1024-byte limit is one
            // byte short of the 1025-byte sparse file.
            result = RegularFile::read (file, 1024 * 1024, bytes);
            if (juce::String (c.kind) == "oversized")
                result = RegularFile::read (file, 1024, bytes);
        }

        // An empty reason marks a case expected to succeed; only its first character is looked at.
        if (*c.reason == 0)
        {
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            continue;
        }

        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << result.getErrorMessage();
    }

    juce::MemoryBlock bytes;
    // A limit of 5 for the 5-byte file succeeds, so the limit is inclusive; ok.txt is still there
    // from the loop's first case.
    ASSERT_TRUE (RegularFile::read (folder.getChildFile ("ok.txt"), 5, bytes).wasOk());
    EXPECT_EQ (bytes.toString(), "hello");
    // The /proc file that passed with a 1 MiB limit fails with 16, so the limit is checked against
    // the bytes actually read, not against the size the file reports.
    EXPECT_TRUE (RegularFile::read (juce::File ("/proc/self/maps"), 16, bytes).getErrorMessage().contains ("larger than 16"));

    // exists holds only for regular files: the FIFO and the folder left by the loop, and the
    // device, are all refused.
    EXPECT_TRUE (RegularFile::exists (folder.getChildFile ("ok.txt")));
    EXPECT_FALSE (RegularFile::exists (folder.getChildFile ("pipe")));
    EXPECT_FALSE (RegularFile::exists (folder.getChildFile ("sub")));
    EXPECT_FALSE (RegularFile::exists (juce::File ("/dev/null")));
}

TEST_F (FileRulesTest, AtomicWriteReplacesTheFileAndLeavesNothingElse)
{
    const auto target = folder.getChildFile ("Lead.VBpreset");
    ASSERT_TRUE (AtomicFileWriter::writeText (target, "first").wasOk());
    ASSERT_TRUE (AtomicFileWriter::writeText (target, "second, longer").wasOk());

    EXPECT_EQ (target.loadFileAsString(), "second, longer");
    // After two replacements the folder holds only the target, so a successful write leaves no
    // temporary file.
    EXPECT_EQ (namesInFolder(), juce::StringArray ("Lead.VBpreset"));

    struct stat info {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    // Only the permission bits are compared; the replaced file must come out as 0644.
    EXPECT_EQ (info.st_mode & 0777, 0644u);
}

TEST_F (FileRulesTest, FailedWritesLeaveTheEarlierFileAsItWas)
{
    const auto target = folder.getChildFile ("Lead.VBpreset");
    const juce::String earlier ("<Parameters the=\"earlier preset\"/>");
    ASSERT_TRUE (AtomicFileWriter::writeText (target, earlier).wasOk());

    juce::String big;
    // Each line is 32 bytes, so the text is about 3200 bytes, far past the 300-byte cap in the
    // first failure case.
    for (int i = 0; i < 100; ++i)
        big << "<PARAM id=\"bass\" value=\"5.0\"/>\r\n";

    struct FailureCase
    {
        const char* kind;
        std::function<juce::Result()> write;
    };

    const FailureCase cases[] = {
        // A full disk, as a file-size limit: the first 300 bytes are written, then no more.
        { "cut at 300 bytes", [&] { HostileFiles::ScopedFileSizeLimit limit (300); return AtomicFileWriter::writeText (target, big); } },
        { "no room at all", [&] { HostileFiles::ScopedFileSizeLimit limit (0); return AtomicFileWriter::writeText (target, big); } },
        { "folder not writable", [&]
          {
              // Only the folder itself is made read-only, so nothing new can be created in it. It
              // is made writable again before returning, so the later cases and TearDown find a
              // writable folder.
              folder.setReadOnly (true, false);
              HostileFiles::ScopedUnprivilegedFileAccess asAUser;
              const auto result = AtomicFileWriter::writeText (target, big);
              folder.setReadOnly (false, false);
              return result;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        const auto result = c.write();

        EXPECT_TRUE (result.failed());
        EXPECT_FALSE (result.getErrorMessage().isEmpty());
        EXPECT_EQ (target.loadFileAsString(), earlier);
        EXPECT_EQ (namesInFolder(), juce::StringArray ("Lead.VBpreset")) << "no temporary file is left behind";
    }

    // A write into a folder that does not exist fails, and so does a write whose target is the
    // folder itself, which must survive the attempt.
    EXPECT_TRUE (AtomicFileWriter::writeText (folder.getChildFile ("missing folder").getChildFile ("x.txt"), "x").failed());
    EXPECT_TRUE (AtomicFileWriter::writeText (folder, "x").failed());
    EXPECT_TRUE (folder.isDirectory());
}
