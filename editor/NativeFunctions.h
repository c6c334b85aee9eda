#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "DynamicAspectConstrainer.h"

class VoltbloomAudioProcessor;

/**
    The bodies of the editor's routing, panel, preset and window-size native functions, and the
    completions of the two preset dialogs.

    The editor owns one and registers each body under its name; the bodies run on the message
    thread, act on the processor and on the editor's bounds and constrainer, and reach the page
    only through their replies and the page calls they hand to the given sink.
*/
class NativeFunctions final
{
public:
    using Arguments = juce::Array<juce::var>;
    using Completion = juce::WebBrowserComponent::NativeFunctionCompletion;
    using Body = juce::WebBrowserComponent::NativeFunction;
    using PageCall = std::function<void (const juce::String& script)>;

    /** The file chooser is the editor's one dialog slot, shared with its impulse-response dialog. */
    NativeFunctions (VoltbloomAudioProcessor&, juce::AudioProcessorEditor&, DynamicAspectConstrainer&,
                     std::unique_ptr<juce::FileChooser>& fileChooser, PageCall callPage);

    /** The body answering a native function of this name; empty for a name answered elsewhere. */
    Body find (const juce::String& name);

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

    void savePresetDialogCallback (const juce::FileChooser&);
    void loadPresetDialogCallback (const juce::FileChooser&);

    void launchPresetDialog (const juce::String& title, int flags, void (NativeFunctions::*completion) (const juce::FileChooser&));

    /** Sets input_dest to a choice index clamped to 0..10, only when the index changes. */
    int setInputDestination (int requested);

    //==============================================================================
    VoltbloomAudioProcessor& audioProcessor;
    juce::AudioProcessorEditor& editor;
    DynamicAspectConstrainer& constrainer;
    std::unique_ptr<juce::FileChooser>& fileChooser;
    PageCall callPage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NativeFunctions)
};
