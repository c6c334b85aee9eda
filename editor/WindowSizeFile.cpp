#include "WindowSizeFile.h"

#include "TimingLog.h"

#include <limits>

namespace
{
    /** Leading white space, an optional sign, then digits up to the first other character; 0 when
        there are none. Values far beyond any window size saturate instead of overflowing. */
    int readLikeAtoi (const juce::String& text)
    {
        auto p = text.getCharPointer();

        while (p.isWhitespace())
            ++p;

        auto negative = false;

        if (*p == '-' || *p == '+')
            negative = (p.getAndAdvance() == '-');

        juce::int64 value = 0;

        for (; *p >= '0' && *p <= '9'; ++p)
            value = juce::jmin ((juce::int64) std::numeric_limits<int>::max() + 1, value * 10 + (*p - '0'));

        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                   (juce::int64) std::numeric_limits<int>::max(),
                                   negative ? -value : value);
    }
}

juce::File WindowSizeFile::getFile()
{
    return TimingLog::getMakerFolder().getChildFile ("Voltbloom_windowsize.txt");
}

juce::Point<int> WindowSizeFile::parse (const juce::String& text)
{
    const juce::Point<int> fallback { defaultWidth, defaultHeight };

    const auto separator = text.indexOfChar ('x');

    if (separator < 0 || text.indexOfChar (separator + 1, 'x') >= 0)
        return fallback;

    const auto width = readLikeAtoi (text.substring (0, separator));
    const auto height = readLikeAtoi (text.substring (separator + 1));

    if (width < minWidth || width > maxWidth || height < minHeight || height > maxHeight)
        return fallback;

    return { width, height };
}

juce::Point<int> WindowSizeFile::readSavedSize()
{
    const auto file = getFile();

    if (! file.existsAsFile())
        return { defaultWidth, defaultHeight };

    return parse (file.loadFileAsString());
}

void WindowSizeFile::write (int width, int height)
{
    getFile().replaceWithText (juce::String (width) + "x" + juce::String (height), false, false, nullptr);
}
