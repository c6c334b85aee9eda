#include "AtomicFileWriter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    juce::Result failure (const juce::String& what, int error)
    {
        return juce::Result::fail (what + " (" + juce::String (std::strerror (error)) + ")");
    }

    bool writeAll (int fd, const char* data, size_t numBytes, int& error)
    {
        while (numBytes > 0)
        {
            const auto written = ::write (fd, data, numBytes);

            if (written < 0)
            {
                if (errno == EINTR)
                    continue;

                error = errno;
                return false;
            }

            // A short write is not an error yet: the next call reports why (no space, a size
            // limit) or goes on.
            data += written;
            numBytes -= (size_t) written;
        }

        return true;
    }

    /** Makes the rename itself durable. */
    void syncFolder (const juce::File& folder)
    {
        const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }
}

juce::Result AtomicFileWriter::write (const juce::File& target, const void* data, size_t numBytes)
{
    if (target == juce::File())
        return juce::Result::fail ("no file was named");

    const auto folder = target.getParentDirectory();

    if (target.isDirectory())
        return juce::Result::fail ("a folder has that name");

    // Hidden, in the same folder (so the rename cannot cross file systems), and unique.
    auto temporaryPath = folder.getChildFile ("." + target.getFileName() + ".XXXXXX").getFullPathName().toStdString();
    const auto fd = ::mkostemp (temporaryPath.data(), O_CLOEXEC);

    if (fd < 0)
        return failure ("the temporary file cannot be created in " + folder.getFullPathName(), errno);

    int error = 0;
    const auto fail = [&] (const juce::String& what)
    {
        ::close (fd);
        ::unlink (temporaryPath.c_str());
        return failure (what, error);
    };

    // mkostemp makes the file private; a saved file gets the usual permissions (or keeps the
    // ones the file it replaces had).
    struct stat existing {};
    const auto mode = ::stat (target.getFullPathName().toRawUTF8(), &existing) == 0 ? (mode_t) (existing.st_mode & 07777) : (mode_t) 0644;
    ::fchmod (fd, mode);

    if (! writeAll (fd, static_cast<const char*> (data), numBytes, error))
        return fail ("the data cannot be written");

    if (::fsync (fd) != 0)
    {
        error = errno;
        return fail ("the data cannot be flushed to disk");
    }

    if (::close (fd) != 0)
    {
        error = errno;
        ::unlink (temporaryPath.c_str());
        return failure ("the file cannot be closed", error);
    }

    if (::rename (temporaryPath.c_str(), target.getFullPathName().toRawUTF8()) != 0)
    {
        error = errno;
        ::unlink (temporaryPath.c_str());
        return failure ("the file cannot be replaced", error);
    }

    syncFolder (folder);
    return juce::Result::ok();
}

juce::Result AtomicFileWriter::writeText (const juce::File& target, const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    return write (target, utf8, std::strlen (utf8));
}
