#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "DynamicAspectConstrainer.h"

class VoltbloomAudioProcessor;

/**
    The editor's native functions: the one ordered table of the names the page calls, with their
    bodies, and the completions of the preset and impulse-response dialogs.

    The editor owns one and registers the whole table with its web view; the bodies run on the
    message thread, translate the page's arguments into calls on the processor and on the editor's
    bounds and constrainer, and reach the page only through their replies and the page calls they
    hand to the given sink.
*/
class NativeFunctions final
{
public:
    using Arguments = juce::Array<juce::var>;
    using Completion = juce::WebBrowserComponent::NativeFunctionCompletion;
    using Body = juce::WebBrowserComponent::NativeFunction;
    using PageCall = std::function<void (const juce::String& script)>;

    /** What the functions need from the editor beyond its bounds; either may be left empty. */
    struct EditorHooks
    {
        /** The page has just been told the impulse-response status as it now stands. */
        std::function<void()> irStatusTold;
        /** The page has asked to be shown. */
        std::function<void()> pageReady;
    };

    /** The file chooser is the editor's one dialog slot. */
    NativeFunctions (VoltbloomAudioProcessor&, juce::AudioProcessorEditor&, DynamicAspectConstrainer&,
                     std::unique_ptr<juce::FileChooser>& fileChooser, PageCall callPage, EditorHooks hooks = {});

    /** The body answering a native function of this name; empty for a name not in the table. */
    Body find (const juce::String& name);

    /** The options with every native function of the table registered, in the table's order. */
    juce::WebBrowserComponent::Options registerAll (juce::WebBrowserComponent::Options options);

    //==============================================================================
    /** What the save dialog's completion does with the chosen file; the empty file means cancelled. */
    void saveChosenPreset (juce::File chosen);

    /** What the load dialog's completion does with the chosen file; the empty file means cancelled. */
    void loadChosenPreset (const juce::File& chosen);

private:
    void requestWindowResize (const Arguments&, Completion);
    void setZoom (const Arguments&, Completion);
    void getWindowSize (const Arguments&, Completion);
    void setWindowSize (const Arguments&, Completion);
    void finalizeResize (const Arguments&, Completion);
    void writeWindowSize (int width, int height);

    void setRouting (const Arguments&, Completion);
    void setInputDest (const Arguments&, Completion);
    void getRoutingState (const Arguments&, Completion);
    void setPanelState (const Arguments&, Completion);

    void loadPreset (const Arguments&, Completion);
    void listUserPresets (const Arguments&, Completion);
    void loadUserPresetByName (const Arguments&, Completion);
    void showSavePresetDialog (const Arguments&, Completion);
    void showLoadPresetDialog (const Arguments&, Completion);

    void showLoadIRDialog (const Arguments&, Completion);
    void clearIR (const Arguments&, Completion);
    void getIRStatus (const Arguments&, Completion);
    void getPluginInfo (const Arguments&, Completion);
    void logTiming (const Arguments&, Completion);
    void hideLoadingOverlay (const Arguments&, Completion);
    void releaseFocus (const Arguments&, Completion);

    void savePresetDialogCallback (const juce::FileChooser&);
    void loadPresetDialogCallback (const juce::FileChooser&);
    void loadIRDialogCallback (const juce::FileChooser&);

    struct Table;
    Body bodyOf (void (NativeFunctions::*member) (const Arguments&, Completion));

    void launchPresetDialog (const juce::String& title, int flags, void (NativeFunctions::*completion) (const juce::FileChooser&));

    /** Sets input_dest to a choice index clamped to 0..10, only when the index changes. */
    int setInputDestination (int requested);

    /** Has the page draw the guitar cable of the processor's input_dest, unless it is "Normal". */
    void showRestoredInputDestination();

    //==============================================================================
    VoltbloomAudioProcessor& audioProcessor;
    juce::AudioProcessorEditor& editor;
    DynamicAspectConstrainer& constrainer;
    std::unique_ptr<juce::FileChooser>& fileChooser;
    PageCall callPage;
    EditorHooks hooks;
    bool restoredInputDestinationShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NativeFunctions)
};
