#include "PageMessages.h"

#include "ScriptTextEscaper.h"

namespace
{
    juce::String jsonString (const juce::String& text)
    {
        return "\"" + ScriptTextEscaper::forJsonString (text) + "\"";
    }

    juce::String boolText (bool value)
    {
        return value ? "true" : "false";
    }
}

juce::String PageMessages::pageCall (const juce::String& functionName, const juce::String& arguments)
{
    return "if (typeof window." + functionName + " === 'function') { window." + functionName
           + "(" + arguments + "); }";
}

juce::String PageMessages::meters (float inputRmsDb, float outputRmsDb, float inputPeakDb, float outputPeakDb)
{
    return juce::String::formatted ("if (typeof window.updateMeters === 'function') { window.updateMeters(%f, %f, %f, %f); }",
                                    (double) inputRmsDb, (double) outputRmsDb, (double) inputPeakDb, (double) outputPeakDb);
}

juce::String PageMessages::spectrum (const float* bands, int numBands)
{
    juce::String values;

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

juce::String PageMessages::yearOfBuildDate (const juce::String& buildDate)
{
    return buildDate.getLastCharacters (4);
}
