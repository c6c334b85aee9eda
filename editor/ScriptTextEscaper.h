#pragma once

#include <juce_core/juce_core.h>

/**
    Escapes text that the editor splices into a JSON string or into a quoted argument of a
    page script, so that no file or preset name can end its string early or run as script.

    Ordinary names come out unchanged apart from their own quote character (a double quote
    in JSON becomes \", an apostrophe in a script becomes \'). Backslashes, control
    characters and the two JavaScript line terminators U+2028 and U+2029 are escaped as well,
    so the page always reads back exactly the name that was sent.
*/
class ScriptTextEscaper final
{
public:
    /** The body of a JSON string (without the surrounding double quotes). */
    static juce::String forJsonString (const juce::String& text);

    /** The body of an apostrophe-quoted JavaScript string literal (without the apostrophes). */
    static juce::String forQuotedScriptString (const juce::String& text);

private:
    ScriptTextEscaper() = delete;
};
