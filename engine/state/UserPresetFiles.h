#pragma once

#include <juce_core/juce_core.h>

/**
    Naming and listing of user preset files: the ".VBpreset" files directly in the presets
    folder, each named after its preset. The format inside them is the processor's
    (saveUserPreset, loadUserPresetWithHints).
*/
class UserPresetFiles final
{
public:
    static const juce::String extension;

    /** The file a preset name stands for, or the empty file when the name would lead out of
        the folder (a separator, "..", an absolute or home path). */
    static juce::File fileNamed (const juce::File& folder, const juce::String& name);

    /** The names of the presets in the folder, sorted ignoring case. Only regular files are
        listed, and only names that lead back to their file (a name that is not valid UTF-8
        cannot be shown or loaded, so it is left out). */
    static juce::StringArray list (const juce::File& folder);

    /** The file a save dialog's choice is written to: the extension is added unless the name
        already ends with it (in any case). */
    static juce::File forSaving (const juce::File& chosen);

    /** The preset name of a preset file. */
    static juce::String nameOf (const juce::File& file);

private:
    UserPresetFiles() = delete;
};
