#include "ScriptTextEscaper.h"

namespace
{
    /** Writes one character, escaping the ones that could end or break a quoted string. Both
        JSON and JavaScript accept \uXXXX, so one form serves both; only the quote differs. */
    void appendEscaped (juce::String& result, juce::juce_wchar c, juce::juce_wchar quote)
    {
        switch (c)
        {
            case '\\': result << "\\\\"; return;
            case '\b': result << "\\b";  return;
            case '\f': result << "\\f";  return;
            case '\n': result << "\\n";  return;
            case '\r': result << "\\r";  return;
            case '\t': result << "\\t";  return;
            default: break;
        }

        if (c == quote)
        {
            result << "\\" << juce::String::charToString (c);
            return;
        }

        // Control characters cannot stand raw in JSON; U+2028 and U+2029 end a line in
        // older JavaScript engines and would end the script's string literal there.
        if (c < 0x20 || c == 0x7f || c == 0x2028 || c == 0x2029)
        {
            result << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
            return;
        }

        result << juce::String::charToString (c);
    }

    juce::String escape (const juce::String& text, juce::juce_wchar quote)
    {
        juce::String result;
        result.preallocateBytes (text.getNumBytesAsUTF8() + 8);

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            appendEscaped (result, p.getAndAdvance(), quote);

        return result;
    }
}

juce::String ScriptTextEscaper::forJsonString (const juce::String& text)
{
    return escape (text, '"');
}

juce::String ScriptTextEscaper::forQuotedScriptString (const juce::String& text)
{
    return escape (text, '\'');
}
