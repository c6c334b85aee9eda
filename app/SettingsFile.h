#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

/**
    The wrapper's settings file ("Voltbloom.settings": audio set-up, last state, window
    position), in the same XML as JUCE's PropertiesFile, but read through the regular-file
    rule and written through the atomic writer: a save that fails (a full disk) leaves the
    earlier file whole, so the next start still finds the audio set-up and the last state.
*/
class SettingsFile final : public juce::PropertySet,
                           private juce::Timer
{
public:
    explicit SettingsFile (juce::File location);
    /** Saves what has not been saved yet. */
    ~SettingsFile() override;

    /** Where JUCE's standalone wrapper keeps its settings. */
    static juce::File defaultLocation();

    juce::Result save();
    /** Saves when something changed since the last save; a failure is logged. */
    void saveIfNeeded();

    const juce::File& getFile() const noexcept { return file; }

private:
    void propertyChanged() override;
    void timerCallback() override;
    void load();

    juce::File file;
    bool needsWriting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};
