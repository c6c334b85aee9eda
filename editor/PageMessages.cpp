/*
 * Builds each text the editor sends to the page by string concatenation. Names and other free text
 * pass through ScriptTextEscaper before being spliced in. JSON bodies use the double-quote
 * escaping, and apostrophe-quoted script arguments use the apostrophe escaping. Numbers and
 * booleans are written as bare literals, so every reply parses as JSON and every call is a
 * complete guarded statement.
 */
#include "PageMessages.h"

#include "ScriptTextEscaper.h"

namespace
{
    juce::String jsonString (const juce::String& text)
    {
        // Escapes the body and then adds the surrounding quotes, so a name such as a"b becomes
        // "a\"b", a complete JSON string.
        return "\"" + ScriptTextEscaper::forJsonString (text) + "\"";
    }

    juce::String boolText (bool value)
    {
        // Gives the bare literal shared by JSON and JavaScript, never a quoted string.
        return value ? "true" : "false";
    }
}

juce::String PageMessages::pageCall (const juce::String& functionName, const juce::String& arguments)
{
    // The function name goes in unescaped, twice, so it must be a plain identifier. The arguments
    // are raw script text, and each caller escapes any names inside them.
    return "if (typeof window." + functionName + " === 'function') { window." + functionName
           + "(" + arguments + "); }";
}

juce::String PageMessages::guitarInputCableCall (int inputDest)
{
    return pageCall ("drawGuitarInputCable", juce::String (inputDest));
}

juce::String PageMessages::meters (float inputRmsDb, float outputRmsDb, float inputPeakDb, float outputPeakDb)
{
    // The printf-style format writes each level in fixed form, so -12.5 becomes -12.500000.
    return juce::String::formatted ("if (typeof window.updateMeters === 'function') { window.updateMeters(%f, %f, %f, %f); }",
                                    (double) inputRmsDb, (double) outputRmsDb, (double) inputPeakDb, (double) outputPeakDb);
}

juce::String PageMessages::spectrum (const float* bands, int numBands)
{
    juce::String values;

    // Commas go only between values, so zero bands gives updateSpectrum([]).
    for (int i = 0; i < numBands; ++i)
    {
        if (i > 0)
            values << ",";

        values << juce::String ((double) bands[i]);
    }

    return "if (typeof window.updateSpectrum === 'function') { window.updateSpectrum([" + values + "]); }";
}

juce::String PageMessages::voltageMeters (int acVoltage, int plateVoltage, int biasCurrent)
{
    return juce::String::formatted ("if (typeof window.updateVoltageMeters === 'function') { window.updateVoltageMeters(%d, %d, %d); }",
                                    acVoltage, plateVoltage, biasCurrent);
}

juce::String PageMessages::autogainStatus (int status)
{
    return juce::String::formatted ("if (typeof window.updateAutogainStatus === 'function') { window.updateAutogainStatus(%d); }",
                                    status);
}

juce::String PageMessages::irStatusCall (bool loaded, const juce::String& fileName)
{
    // The file name sits inside apostrophes here, so it takes the script-string escaping rather
    // than the JSON one.
    return pageCall ("updateIRStatus", boolText (loaded) + ", '" + ScriptTextEscaper::forQuotedScriptString (fileName) + "'");
}

juce::String PageMessages::irStatusReply (bool loaded, const juce::String& fileName)
{
    return "{\"loaded\":" + boolText (loaded) + ",\"fileName\":" + jsonString (fileName) + "}";
}

juce::String PageMessages::pluginInfoReply (const juce::String& name, const juce::String& version,
                                            const juce::String& company, const juce::String& website,
                                            const juce::String& year)
{
    return "{\"name\":" + jsonString (name)
         + ",\"version\":" + jsonString (version)
         + ",\"company\":" + jsonString (company)
         + ",\"website\":" + jsonString (website)
         + ",\"year\":" + jsonString (year) + "}";
}

juce::String PageMessages::presetHints (bool expandCircuitPanel, bool expandPatchbayPanel, int inputDest)
{
    return "{\"expandCircuitPanel\":" + boolText (expandCircuitPanel)
         + ",\"expandPatchbayPanel\":" + boolText (expandPatchbayPanel)
         + ",\"inputDest\":" + juce::String (inputDest) + "}";
}

juce::String PageMessages::userPresetHints (bool expandCircuitPanel, bool expandPatchbayPanel, int inputDest,
                                            const juce::String& presetName)
{
    // Relies on presetHints ending in exactly one closing brace. That brace is dropped, the name
    // member is appended, and the object is closed again, giving for example
    // {"expandCircuitPanel":true,"expandPatchbayPanel":false,"inputDest":3,"presetName":"Warm"}.
    return presetHints (expandCircuitPanel, expandPatchbayPanel, inputDest).dropLastCharacters (1)
         + ",\"presetName\":" + jsonString (presetName) + "}";
}

juce::String PageMessages::stringList (const juce::StringArray& names)
{
    juce::String text ("[");

    // An empty list gives [], and each name is escaped and quoted on its own.
    for (int i = 0; i < names.size(); ++i)
    {
        if (i > 0)
            text << ",";

        text << jsonString (names[i]);
    }

    return text + "]";
}

juce::String PageMessages::presetSavedCall (const juce::String& presetName)
{
    return pageCall ("onPresetSaved", "'" + ScriptTextEscaper::forQuotedScriptString (presetName) + "'");
}

juce::String PageMessages::userPresetLoadedCall (const juce::String& hintsText, const juce::String& presetName)
{
    // The fallback only receives the preset name, not the hints, so a page without
    // onUserPresetLoaded gets no panel or cable hints.
    return "if (typeof window.onUserPresetLoaded === 'function') { window.onUserPresetLoaded(" + hintsText
         + "); } else if (typeof window.onPresetLoaded === 'function') { window.onPresetLoaded('"
         + ScriptTextEscaper::forQuotedScriptString (presetName) + "'); }";
}

juce::String PageMessages::windowSizeReply (int width, int height, int peerWidth, int peerHeight, int topWidth, int topHeight)
{
    return "{\"width\":" + juce::String (width) + ",\"height\":" + juce::String (height)
         + ",\"peerW\":" + juce::String (peerWidth) + ",\"peerH\":" + juce::String (peerHeight)
         + ",\"topW\":" + juce::String (topWidth) + ",\"topH\":" + juce::String (topHeight) + "}";
}

juce::String PageMessages::yearOfBuildDate (const juce::String& buildDate)
{
    // For "Mar  3 2026" the last four characters are "2026". No parsing is done, so any text
    // ending differently yields its own last four characters.
    return buildDate.getLastCharacters (4);
}
