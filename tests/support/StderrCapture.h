#pragma once

#include <cstdio>
#include <string>
#include <unistd.h>

/** Redirects file descriptor 2 into a temporary file for as long as it lives (or until finish). */
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush (stderr);
        file = std::tmpfile();
        saved = ::dup (STDERR_FILENO);
        ::dup2 (::fileno (file), STDERR_FILENO);
    }

    ~StderrCapture() { finish(); }

    /** Restores stderr and returns everything written to it meanwhile. */
    std::string finish()
    {
        if (file == nullptr)
            return text;

        std::fflush (stderr);
        ::dup2 (saved, STDERR_FILENO);
        ::close (saved);

        std::rewind (file);
        char chunk[512];
        for (size_t got; (got = std::fread (chunk, 1, sizeof (chunk), file)) > 0;)
            text.append (chunk, got);

        std::fclose (file);
        file = nullptr;
        return text;
    }

private:
    std::FILE* file = nullptr;
    int saved = -1;
    std::string text;
};
