/*
 * Writes diagnostic lines to standard error, through a flushed stream on the message thread and
 * through a stack buffer and raw write calls on the audio thread.
 */
#include "DiagnosticLog.h"

#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace DiagnosticLog
{
    void writeLine (const juce::String& text)
    {
        std::cerr << text.toStdString() << "\n";
        std::cerr.flush();
    }

    void writeLineRealtime (const char* format, ...) noexcept
    {
        char line[256];
        va_list args;
        va_start (args, format);
        auto length = std::vsnprintf (line, sizeof (line) - 1, format, args);
        va_end (args);

        if (length < 0)
            return;

        // vsnprintf returns the untruncated length; a 300-character line is clamped to 254
        // characters, then the newline goes after them.
        length = std::min (length, (int) sizeof (line) - 2);
        line[length++] = '\n';

        for (auto written = 0; written < length;)
        {
            const auto result = ::write (STDERR_FILENO, line + written, (size_t) (length - written));
            if (result <= 0)
                break;
            written += (int) result;
        }
    }

    juce::String formatMilliseconds (double ms)
    {
        return juce::String (ms, 1);
    }
}
