/*
 * Opens a path without blocking, checks the open descriptor with fstat, and keeps it in a
 * move-only Handle that closes it on destruction or reassignment. read and readText run open and
 * then readAll on that one descriptor, so the file that was checked is the file that is read, and
 * readAll enforces the byte limit again while reading. exists only calls stat.
 */
#include "RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    juce::Result failure (const juce::String& what)
    {
        return juce::Result::fail (what);
    }

    juce::String describeErrno (int error)
    {
        return juce::String (std::strerror (error));
    }
}

// The source is left at -1 so only one of the two ever closes the descriptor.
RegularFile::Handle::Handle (Handle&& other) noexcept
    : fd (std::exchange (other.fd, -1)), size (other.size)
{
}

RegularFile::Handle& RegularFile::Handle::operator= (Handle&& other) noexcept
{
    // A self-move would otherwise close the descriptor and then keep it.
    if (this != &other)
    {
        if (fd >= 0)
            ::close (fd);

        fd = std::exchange (other.fd, -1);
        size = other.size;
    }

    return *this;
}

RegularFile::Handle::~Handle()
{
    if (fd >= 0)
        ::close (fd);
}

juce::Result RegularFile::Handle::readAll (juce::int64 maxBytes, juce::MemoryBlock& destination)
{
    if (fd < 0)
        return failure ("the file is not open");

    // One byte more than allowed is room enough to notice a file that grew past the limit (or a
    // /proc file, which says it is empty).
    const auto limit = (size_t) maxBytes + 1;
    // Starts at the opened size plus one, so the read that returns 0 usually needs no growth: a
    // 1000-byte file gets 1001 bytes, reads 1000, then finds the end.
    destination.setSize ((size_t) juce::jmin ((juce::int64) limit, size + 1), false);
    size_t filled = 0;

    for (;;)
    {
        // Grows only when full, doubling plus 4096 up to the limit: a /proc file reporting size 0
        // starts at 1 byte, then grows to 4098.
        if (filled == destination.getSize())
            destination.setSize (juce::jmin (limit, filled * 2 + 4096), false);

        const auto got = ::read (fd, static_cast<char*> (destination.getData()) + filled, destination.getSize() - filled);

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            return failure ("it cannot be read (" + describeErrno (errno) + ")");
        }

        if (got == 0)
            break;

        filled += (size_t) got;

        // Reaching maxBytes + 1 bytes proves the file is over the limit, whatever fstat said at
        // open.
        if (filled >= limit)
            return failure ("it is larger than " + juce::String (maxBytes) + " bytes");
    }

    destination.setSize (filled, false);
    return juce::Result::ok();
}

juce::Result RegularFile::open (const juce::File& file, juce::int64 maxBytes, Handle& handle)
{
    // Cleared first, so any failure leaves the caller's handle closed.
    handle = Handle();

    if (file == juce::File())
        return failure ("no file was named");

    // Non-blocking, so that a FIFO with no writer cannot hold the open; no controlling terminal
    // from a device; closed across exec so the web view's child never inherits it.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (fd < 0)
        return failure ("it cannot be opened (" + describeErrno (errno) + ")");

    Handle opened;
    // Owned from here, so each failed check below closes the descriptor when opened goes out of
    // scope.
    opened.fd = fd;

    struct stat info {};
    if (::fstat (fd, &info) != 0)
        return failure ("it cannot be examined (" + describeErrno (errno) + ")");

    if (S_ISDIR (info.st_mode))
        return failure ("it is a folder");

    if (! S_ISREG (info.st_mode))
        return failure ("it is not a regular file");

    // Checked again by readAll, since the file can grow after this.
    if ((juce::int64) info.st_size > maxBytes)
        return failure ("it is larger than " + juce::String (maxBytes) + " bytes");

    // Reads of a regular file never wait for a writer; blocking mode keeps them plain.
    const auto flags = ::fcntl (fd, F_GETFL);
    if (flags >= 0)
        ::fcntl (fd, F_SETFL, flags & ~O_NONBLOCK);

    opened.size = (juce::int64) info.st_size;
    handle = std::move (opened);
    return juce::Result::ok();
}

juce::Result RegularFile::read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& destination)
{
    Handle handle;
    const auto opened = open (file, maxBytes, handle);
    if (opened.failed())
        return opened;

    return handle.readAll (maxBytes, destination);
}

juce::Result RegularFile::readText (const juce::File& file, juce::int64 maxBytes, juce::String& destination)
{
    juce::MemoryBlock bytes;
    const auto result = read (file, maxBytes, bytes);

    // On failure destination keeps its earlier contents.
    if (result.wasOk())
        destination = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());

    return result;
}

bool RegularFile::exists (const juce::File& file)
{
    struct stat info {};
    // An empty File is refused before stat is called on its path.
    return file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}
