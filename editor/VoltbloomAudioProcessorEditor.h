#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <vector>

#include "DynamicAspectConstrainer.h"
#include "NativeFunctions.h"
#include "VoltbloomLookAndFeel.h"

class VoltbloomAudioProcessor;

/**
    The plug-in's face: the web page shown in a WebBrowserComponent, with the page's knobs and
    switches tied to the processor's parameters through relays, and everything else (routing,
    presets, impulse responses, window size) reached through named native functions.

    Until the page asks to be shown (or the fifteenth timer tick), the web view is kept at zero
    size and the editor paints a splash. A 33 ms timer pushes meters and status into the page.
*/
class VoltbloomAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                            private juce::Timer
{
public:
    explicit VoltbloomAudioProcessorEditor (VoltbloomAudioProcessor&);
    ~VoltbloomAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;

    /** Ends the splash: the web view takes the editor's whole area. */
    void reveal();

    /** Evaluates a page script without waiting for its outcome. */
    void callPage (const juce::String& script);

    /** Notes that the page now knows of every impulse-response change so far. */
    void pageToldOfIrStatus();

    /** What the page asking to be shown does: logs the total load time and ends the splash. */
    void pageReady();

    /** The web view's options: the page's settings, then the native functions, then the relays. */
    juce::WebBrowserComponent::Options createWebViewOptions (const juce::File& webView2Folder);
    /** The backend, bridge and resource-provider settings that serve the page. */
    static juce::WebBrowserComponent::Options createPageOptions (const juce::File& webView2Folder);
    /** The options with each relay's event listener and initial data added, sliders first. */
    juce::WebBrowserComponent::Options withRelayOptions (juce::WebBrowserComponent::Options) const;
    void createRelays();
    void createAttachments();

    /** A list that owns its items and, like a class's members, lets them go last first. */
    template <typename Item>
    struct OwnedInOrder : std::vector<std::unique_ptr<Item>>
    {
        OwnedInOrder() = default;
        ~OwnedInOrder() { while (! this->empty()) this->pop_back(); }
        OwnedInOrder (const OwnedInOrder&) = delete;
        OwnedInOrder& operator= (const OwnedInOrder&) = delete;
    };

    //==============================================================================
    VoltbloomAudioProcessor& audioProcessor;
    DynamicAspectConstrainer constrainer;
    VoltbloomLookAndFeel lookAndFeel;

    /** Routing, panel, preset and window-size functions; they use fileChooser only once the page calls. */
    NativeFunctions nativeFunctions { audioProcessor, *this, constrainer, fileChooser,
                                      [this] (const juce::String& script) { callPage (script); },
                                      { [this] { pageToldOfIrStatus(); },
                                        [this] { pageReady(); } } };

    /** One relay per parameter the page's controls carry, of the kind the parameter table gives
        it, named by the parameter's identifier; each kind in the order the page's bridge lists it. */
    OwnedInOrder<juce::WebSliderRelay> sliderRelays;
    OwnedInOrder<juce::WebToggleButtonRelay> toggleRelays;
    OwnedInOrder<juce::WebComboBoxRelay> comboBoxRelays;

    std::unique_ptr<juce::WebBrowserComponent> webView;

    int splashTickCount = 0;
    bool isLoading = true;
    double constructionStartMs = 0.0;
    /** The processor's count of impulse-response changes that the page has been told of. */
    int seenIrStatusChanges = 0;

    /** Each ties the relay at the same place in its kind's list to the relay's parameter. */
    OwnedInOrder<juce::WebSliderParameterAttachment> sliderAttachments;
    OwnedInOrder<juce::WebToggleButtonParameterAttachment> toggleAttachments;
    OwnedInOrder<juce::WebComboBoxParameterAttachment> comboBoxAttachments;

    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoltbloomAudioProcessorEditor)
};
