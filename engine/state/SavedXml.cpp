#include "SavedXml.h"

#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace SavedXml
{
    namespace
    {
        /** Our blocks and presets hold at most about 150 tags. JUCE's XML reader and writer and
            ValueTree recurse once per level of nesting, and a document nested some tens of
            thousands of levels deep overflows the stack. */
        constexpr int maxSavedXmlTags = 1024;

        /** JUCE's own check only looks at the values of the bytes taken together, so it passes a run
            of lead bytes without continuation bytes, which JUCE's readers then step through in
            different strides, and one of them past the end. */
        bool isWellFormedUtf8 (const char* text, size_t numBytes)
        {
            for (size_t i = 0; i < numBytes;)
            {
                const auto lead = (juce::uint8) text[i++];
                const auto continuationBytes = lead < 0x80 ? 0 : lead < 0xc2 ? -1 : lead < 0xe0 ? 1 : lead < 0xf0 ? 2 : lead < 0xf5 ? 3 : -1;

                if (continuationBytes < 0 || numBytes - i < (size_t) continuationBytes)
                    return false;

                for (int k = 0; k < continuationBytes; ++k)
                    if (((juce::uint8) text[i++] & 0xc0) != 0x80)
                        return false;
            }

            return true;
        }

        /** JUCE reads an attribute written twice (or once more as "base64:" + its name) without
            complaint, but the tree then applies the first value and writes the last one back. */
        bool hasRepeatedProperty (const juce::ValueTree& tree)
        {
            std::vector<juce::Identifier> names;
            for (int i = 0; i < tree.getNumProperties(); ++i)
                names.push_back (tree.getPropertyName (i));

            std::sort (names.begin(), names.end(), [] (const juce::Identifier& a, const juce::Identifier& b)
                       { return std::less<const char*>() (a.getCharPointer().getAddress(), b.getCharPointer().getAddress()); });

            if (std::adjacent_find (names.begin(), names.end()) != names.end())
                return true;

            for (const auto& child : tree)
                if (hasRepeatedProperty (child))
                    return true;

            return false;
        }
    }

    std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
    {
        const auto* bytes = text.toRawUTF8();
        const auto numBytes = std::strlen (bytes);

        // JUCE steps over the trailing bytes of a multi-byte character without looking at them, so
        // a broken character near the end of the text takes its readers past the end.
        if (! isWellFormedUtf8 (bytes, numBytes))
            return {};

        // Every element (and so every level of nesting) starts at a '<' of the text, so counting them
        // bounds the parser's recursion before it runs.
        int tags = 0;
        for (auto* c = bytes; *c != 0; ++c)
            if (*c == '<' && ++tags > maxSavedXmlTags)
                return {};

        // JUCE's expansion of entities from an inline DTD can recurse without end on a
        // self-referring entity; our files never carry a DTD.
        if (text.contains ("<!DOCTYPE"))
            return {};

        // JUCE's reader loops for ever on a processing instruction followed by text inside an
        // element. The only one our files have is the declaration they open with.
        const auto declaration = text.trimStart().startsWith ("<?") ? text.indexOf ("<?") : -1;
        if (text.indexOf (declaration + 1, "<?") >= 0)
            return {};

        auto xml = juce::parseXML (text);

        if (xml == nullptr || hasRepeatedProperty (juce::ValueTree::fromXml (*xml)))
            return {};

        return xml;
    }

    int getIntAttribute (const juce::XmlElement& element, juce::StringRef name, int defaultValue)
    {
        if (! element.hasAttribute (name))
            return defaultValue;

        // The same digits, sign and wrap-around as String::getIntValue, done in unsigned arithmetic.
        auto text = element.getStringAttribute (name).getCharPointer().findEndOfWhitespace();
        const auto negative = *text == '-';
        if (negative)
            ++text;

        juce::uint32 value = 0;
        for (auto c = text.getAndAdvance(); c >= '0' && c <= '9'; c = text.getAndAdvance())
            value = value * 10u + (juce::uint32) (c - '0');

        return (int) (negative ? 0u - value : value);
    }
}
