#pragma once

#include <juce_core/juce_core.h>

/**
    Every text the editor hands to the page: the guarded page-function calls that it
    evaluates in the web view, and the JSON replies of its information functions.

    A page call names a global function of the page and only calls it when the page has
    defined it, so pushes that arrive before the page has loaded do nothing.
*/
class PageMessages final
{
public:
    /** "if (typeof window.<name> === 'function') { window.<name>(<arguments>); }" */
    static juce::String pageCall (const juce::String& functionName, const juce::String& arguments);

    /** The four level meters, each with six decimals. */
    static juce::String meters (float inputRmsDb, float outputRmsDb, float inputPeakDb, float outputPeakDb);

    /** The spectrum bands as a JavaScript array in JUCE's default number form. */
    static juce::String spectrum (const float* bands, int numBands);

    static juce::String voltageMeters (int acVoltage, int plateVoltage, int biasCurrent);
    static juce::String autogainStatus (int status);

    /** updateIRStatus(<loaded>, '<file name>'), the name escaped for its apostrophe quotes. */
    static juce::String irStatusCall (bool loaded, const juce::String& fileName);

    /** {"loaded":<bool>,"fileName":"<name>"} */
    static juce::String irStatusReply (bool loaded, const juce::String& fileName);

    /** {"name":..,"version":..,"company":..,"website":..,"year":..} */
    static juce::String pluginInfoReply (const juce::String& name, const juce::String& version,
                                         const juce::String& company, const juce::String& website,
                                         const juce::String& year);

    /** The reply of a factory preset load:
        {"expandCircuitPanel":<bool>,"expandPatchbayPanel":<bool>,"inputDest":<int>} */
    static juce::String presetHints (bool expandCircuitPanel, bool expandPatchbayPanel, int inputDest);

    /** The same as presetHints with a last member "presetName", for user presets. */
    static juce::String userPresetHints (bool expandCircuitPanel, bool expandPatchbayPanel, int inputDest,
                                         const juce::String& presetName);

    /** A JSON array of strings, in the given order. */
    static juce::String stringList (const juce::StringArray& names);

    /** onPresetSaved('<name>'), the name escaped for its apostrophe quotes. */
    static juce::String presetSavedCall (const juce::String& presetName);

    /** onUserPresetLoaded(<hints>) when the page has it, else onPresetLoaded('<name>'). The hints
        text goes in as an object literal, so it must be JSON. */
    static juce::String userPresetLoadedCall (const juce::String& hintsText, const juce::String& presetName);

    /** drawGuitarInputCable(<input_dest choice index>) */
    static juce::String guitarInputCableCall (int inputDest);

    /** {"width":..,"height":..,"peerW":..,"peerH":..,"topW":..,"topH":..} */
    static juce::String windowSizeReply (int width, int height, int peerWidth, int peerHeight, int topWidth, int topHeight);

    /** The last four characters of a build-date text such as __DATE__ ("Mar  3 2026"). */
    static juce::String yearOfBuildDate (const juce::String& buildDate);

private:
    PageMessages() = delete;
};
