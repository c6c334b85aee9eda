#pragma once

#include <juce_core/juce_core.h>

/**
    Diagnostic lines on standard error: the text, a newline, then a flush.

    The audio thread must not allocate or take stdio's lock, so its lines are formatted into
    a fixed buffer and written with one system call.
*/
namespace DiagnosticLog
{
    /** Message-thread form. */
    void writeLine (const juce::String& text);

    /** Audio-thread form: printf-style into a fixed buffer, no heap, no stdio lock.
        Lines longer than the buffer are cut. */
    void writeLineRealtime (const char* format, ...) noexcept
#if defined(__GNUC__)
        __attribute__ ((format (printf, 1, 2)))
#endif
        ;

    /** Milliseconds with exactly one decimal, as the timing lines write them. */
    juce::String formatMilliseconds (double ms);
}
