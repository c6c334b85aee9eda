#include "WindowSizeFile.h"

#include "AtomicFileWriter.h"
#include "RegularFile.h"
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
    // "1205x867" and a little room; anything larger is not a size file of ours.
    juce::String text;

    if (RegularFile::readText (getFile(), 256, text).failed())
        return { defaultWidth, defaultHeight };

    return parse (text);
}

juce::Point<int> WindowSizeFile::fitToRestorableRange (int width, int height)
{
    if (width <= 0 || height <= 0)
        return { defaultWidth, defaultHeight };

    // Scaled as a whole, so the window keeps its shape: a zoomed window beyond the range comes
    // back as the largest window of that shape the next start accepts.
    auto scale = 1.0;
    scale = juce::jmin (scale, (double) maxWidth / width, (double) maxHeight / height);
    scale = juce::jmax (scale, (double) minWidth / width, (double) minHeight / height);

    return { juce::jlimit (minWidth, maxWidth, (int) (width * scale)),
             juce::jlimit (minHeight, maxHeight, (int) (height * scale)) };
}

juce::Result WindowSizeFile::write (int width, int height)
{
    const auto size = fitToRestorableRange (width, height);
    return AtomicFileWriter::writeText (getFile(), juce::String (size.x) + "x" + juce::String (size.y));
}
