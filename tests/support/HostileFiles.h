#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <string>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

/** Files of the kinds a careless or hostile folder can hold, made for one test. */
namespace HostileFiles
{
    /** A FIFO nobody writes to: opening it for reading the ordinary way waits for ever. */
    inline bool makeFifo (const juce::File& file)
    {
        return ::mkfifo (file.getFullPathName().toRawUTF8(), 0644) == 0;
    }

    /** A file of the given length that takes no space (a hole). */
    inline bool makeSparse (const juce::File& file, juce::int64 length)
    {
        return file.create().wasOk() && ::truncate (file.getFullPathName().toRawUTF8(), (off_t) length) == 0;
    }

    /** Makes files with no read permission unreadable for this thread even when the tests run
        as root: the file-system user of the thread becomes "nobody", which drops root's right
        to read anything (the capability set follows the file-system user). */
    class ScopedUnprivilegedFileAccess
    {
    public:
        ScopedUnprivilegedFileAccess()
        {
            if (::geteuid() == 0)
                previous = ::setfsuid (65534);
        }

        ~ScopedUnprivilegedFileAccess()
        {
            if (previous >= 0)
                ::setfsuid ((uid_t) previous);
        }

    private:
        int previous = -1;
    };

    /** Lets no file of this process grow beyond the given size (as a full disk would stop it),
        with the signal such writes raise ignored, so that write() reports the failure. */
    class ScopedFileSizeLimit
    {
    public:
        explicit ScopedFileSizeLimit (rlim_t bytes)
        {
            ::getrlimit (RLIMIT_FSIZE, &saved);
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            rlimit limited = saved;
            limited.rlim_cur = bytes;
            ::setrlimit (RLIMIT_FSIZE, &limited);
        }

        ~ScopedFileSizeLimit()
        {
            ::setrlimit (RLIMIT_FSIZE, &saved);
            std::signal (SIGXFSZ, previousHandler);
        }

    private:
        rlimit saved {};
        void (*previousHandler) (int) = nullptr;
    };
}
