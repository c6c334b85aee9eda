#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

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

    juce::WebBrowserComponent::Options createWebViewOptions (const juce::File& webView2Folder);
    void createRelays();
    void createAttachments();

    void loadIRDialogCallback (const juce::FileChooser&);

    //==============================================================================
    VoltbloomAudioProcessor& audioProcessor;
    DynamicAspectConstrainer constrainer;
    VoltbloomLookAndFeel lookAndFeel;

    /** Routing, panel, preset and window-size functions; they use fileChooser only once the page calls. */
    NativeFunctions nativeFunctions { audioProcessor, *this, constrainer, fileChooser,
                                      [this] (const juce::String& script) { callPage (script); } };

    std::unique_ptr<juce::WebSliderRelay> bassRelay, middleRelay, trebleRelay, presenceRelay, preampGainRelay,
                                          masterVolumeRelay, biasAdjustRelay, variacVoltageRelay,
                                          inputTrimRelay, outputTrimRelay;
    std::unique_ptr<juce::WebToggleButtonRelay> bypassRelay, autogainRelay, modPlexiMidRelay, modBeefRelay,
                                                modTightBassRelay, spectrumVizRelay;
    std::unique_ptr<juce::WebComboBoxRelay> modGainBoostRelay, modInputWarmthRelay, oversamplingRelay;

    std::unique_ptr<juce::WebBrowserComponent> webView;

    int splashTickCount = 0;
    bool isLoading = true;
    double constructionStartMs = 0.0;
    /** The processor's count of impulse-response changes that the page has been told of. */
    int seenIrStatusChanges = 0;

    std::unique_ptr<juce::WebSliderParameterAttachment> bassAttachment, middleAttachment, trebleAttachment,
                                                        presenceAttachment, preampGainAttachment,
                                                        masterVolumeAttachment, biasAdjustAttachment,
                                                        variacVoltageAttachment, inputTrimAttachment,
                                                        outputTrimAttachment;
    std::unique_ptr<juce::WebToggleButtonParameterAttachment> bypassAttachment, autogainAttachment,
                                                              modPlexiMidAttachment, modBeefAttachment,
                                                              modTightBassAttachment, spectrumVizAttachment;
    std::unique_ptr<juce::WebComboBoxParameterAttachment> modGainBoostAttachment, modInputWarmthAttachment,
                                                          oversamplingAttachment;

    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoltbloomAudioProcessorEditor)
};
