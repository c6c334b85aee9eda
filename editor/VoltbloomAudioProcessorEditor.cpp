#include "VoltbloomAudioProcessorEditor.h"

#include "DiagnosticLog.h"
#include "EmbeddedResourceProvider.h"
#include "PageMessages.h"
#include "TimingLog.h"
#include "VoltbloomAudioProcessor.h"
#include "WindowSizeFile.h"

#include <array>

namespace
{
    double nowMs()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }

    juce::String ms (double milliseconds)
    {
        return DiagnosticLog::formatMilliseconds (milliseconds);
    }

    const juce::String productName { "Voltbloom" };
    const juce::String companyName { "Orvel Audio" };
    const juce::String productWebsite { "https://orvelaudio.example/voltbloom" };

    // Both counters run over the program's life, across every editor it makes.
    int resizeCount = 0;
    int voltageUpdateCounter = 0;
}

//==============================================================================
VoltbloomAudioProcessorEditor::VoltbloomAudioProcessorEditor (VoltbloomAudioProcessor& p)
    : juce::AudioProcessorEditor (p), audioProcessor (p)
{
    constructionStartMs = nowMs();
    seenIrStatusChanges = audioProcessor.irStatusChanges.load();

    TimingLog::createMakerFolder();
    TimingLog::append (TimingLog::makeHeader (juce::Time::getCurrentTime()));

    createRelays();
    const auto relayMark = nowMs();
    DiagnosticLog::writeLine ("TIMING: Relays created in " + ms (relayMark - constructionStartMs) + "ms");
    TimingLog::append ("Relays: " + ms (relayMark - constructionStartMs) + "ms\n");

    const auto folderStart = nowMs();
    const auto webView2Folder = TimingLog::getMakerFolder().getChildFile ("Voltbloom_WebView2");
    if (! webView2Folder.exists())
        webView2Folder.createDirectory();
    const auto folderTime = nowMs() - folderStart;
    DiagnosticLog::writeLine ("TIMING [WIN]: WebView2 folder check/create in " + ms (folderTime) + "ms");
    DiagnosticLog::writeLine ("Voltbloom: WebView2 user data folder: " + webView2Folder.getFullPathName());
    TimingLog::append ("UDF check/create: " + ms (folderTime) + "ms (" + webView2Folder.getFullPathName() + ")\n");

    const auto optionsStart = nowMs();
    const auto options = createWebViewOptions (webView2Folder);
    DiagnosticLog::writeLine ("TIMING [WIN]: Options built in " + ms (nowMs() - optionsStart) + "ms");

    const auto webViewStart = nowMs();
    webView = std::make_unique<juce::WebBrowserComponent> (options);
    const auto webViewTime = nowMs() - webViewStart;
    DiagnosticLog::writeLine ("TIMING [WIN]: WebBrowserComponent instantiated in " + ms (webViewTime) + "ms");
    TimingLog::append (">>> WebBrowserComponent: " + ms (webViewTime) + "ms <<<\n");
    const auto webViewMark = nowMs();
    DiagnosticLog::writeLine ("TIMING: WebView created in " + ms (webViewMark - relayMark) + "ms");

    createAttachments();
    const auto attachmentsMark = nowMs();
    DiagnosticLog::writeLine ("TIMING: Attachments created in " + ms (attachmentsMark - webViewMark) + "ms");

    const auto addStart = nowMs();
    addAndMakeVisible (*webView);
    DiagnosticLog::writeLine ("TIMING [WIN]: addAndMakeVisible in " + ms (nowMs() - addStart) + "ms");
    // The editor has no size yet, so the web view stays 0 by 0 behind the splash until the reveal.
    webView->setBounds (0, 0, getWidth(), getHeight());
    webView->setWantsKeyboardFocus (false);

    const auto navigationStart = nowMs();
    webView->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());
    const auto navigationEnd = nowMs();
    DiagnosticLog::writeLine ("TIMING [WIN]: goToURL in " + ms (navigationEnd - navigationStart) + "ms");
    DiagnosticLog::writeLine ("TIMING: goToURL called in " + ms (navigationEnd - attachmentsMark) + "ms");

    // The size is set before the constrainer is installed, so it is taken as it is.
    const auto size = WindowSizeFile::readSavedSize();
    setSize (size.x, size.y);
    setOpaque (true);
    constrainer.setMinimumSize (WindowSizeFile::minWidth, WindowSizeFile::minHeight);
    constrainer.setMaximumSize (WindowSizeFile::maxWidth, WindowSizeFile::maxHeight);
    setResizable (true, true);
    // The window applies the constrainer to the restored size; held to the page's start
    // shape it would trim a pixel from a size of slightly another shape (the default one
    // too), and the page would then save the smaller size: the window shrank on every start.
    constrainer.setFixedAspectRatio ((double) size.x / size.y);
    setConstrainer (&constrainer);

    startTimer (33);

    // Last, so the window's title bar, its buttons and any dialog take the product's look.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    const auto total = nowMs() - constructionStartMs;
    DiagnosticLog::writeLine ("TIMING: Constructor total: " + ms (total) + "ms");
    TimingLog::append ("CONSTRUCTOR TOTAL: " + ms (total) + "ms\n");
}

VoltbloomAudioProcessorEditor::~VoltbloomAudioProcessorEditor()
{
    stopTimer();

    // Back to JUCE's own look before ours goes, so no window is left drawing with it.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    // Member order does the rest: the open dialog goes first, then the attachments (they refer
    // to the relays), then the web view (it holds the relays' listeners), then the relays.
}

//==============================================================================
void VoltbloomAudioProcessorEditor::createRelays()
{
    bassRelay = std::make_unique<juce::WebSliderRelay> ("bass");
    middleRelay = std::make_unique<juce::WebSliderRelay> ("middle");
    trebleRelay = std::make_unique<juce::WebSliderRelay> ("treble");
    presenceRelay = std::make_unique<juce::WebSliderRelay> ("presence");
    preampGainRelay = std::make_unique<juce::WebSliderRelay> ("preamp_gain");
    masterVolumeRelay = std::make_unique<juce::WebSliderRelay> ("master_volume");
    biasAdjustRelay = std::make_unique<juce::WebSliderRelay> ("bias_adjust");
    variacVoltageRelay = std::make_unique<juce::WebSliderRelay> ("variac_voltage");
    inputTrimRelay = std::make_unique<juce::WebSliderRelay> ("input_trim");
    outputTrimRelay = std::make_unique<juce::WebSliderRelay> ("output_trim");
    bypassRelay = std::make_unique<juce::WebToggleButtonRelay> ("bypass");
    autogainRelay = std::make_unique<juce::WebToggleButtonRelay> ("autogain");
    modPlexiMidRelay = std::make_unique<juce::WebToggleButtonRelay> ("mod_plexi_mid");
    modBeefRelay = std::make_unique<juce::WebToggleButtonRelay> ("mod_beef");
    modTightBassRelay = std::make_unique<juce::WebToggleButtonRelay> ("mod_tight_bass");
    spectrumVizRelay = std::make_unique<juce::WebToggleButtonRelay> ("spectrum_viz");
    modGainBoostRelay = std::make_unique<juce::WebComboBoxRelay> ("mod_gain_boost");
    modInputWarmthRelay = std::make_unique<juce::WebComboBoxRelay> ("mod_input_warmth");
    oversamplingRelay = std::make_unique<juce::WebComboBoxRelay> ("oversampling");
}

void VoltbloomAudioProcessorEditor::createAttachments()
{
    auto& tree = audioProcessor.parameters;
    const auto parameter = [&tree] (const char* identifier) -> juce::RangedAudioParameter&
    {
        auto* found = tree.getParameter (identifier);
        jassert (found != nullptr);
        return *found;
    };

    preampGainAttachment = std::make_unique<juce::WebSliderParameterAttachment> (parameter ("preamp_gain"), *preampGainRelay, nullptr);
    bassAttachment = std::make_unique<juce::WebSliderParameterAttachment> (parameter ("bass"), *bassRelay, nullptr);
    middleAttachment = std::make_unique<juce::WebSliderParameterAttachment> (parameter ("middle"), *middleRelay, nullptr);
    trebleAttachment = std::make_unique<juce::WebSliderParameterAttachment> (parameter ("treble"), *trebleRelay, nullptr);
    presenceAttachment = std::make_unique<juce::WebSliderParameterAttachment> (parameter ("presence"), *presenceRelay, nullptr);
    masterVolumeAttachment = std::make_unique<juce::WebSliderParameterAttachment> (parameter ("master_volume"), *masterVolumeRelay, nullptr);
    biasAdjustAttachment = std::make_unique<juce::WebSliderParameterAttachment> (parameter ("bias_adjust"), *biasAdjustRelay, nullptr);
    variacVoltageAttachment = std::make_unique<juce::WebSliderParameterAttachment> (parameter ("variac_voltage"), *variacVoltageRelay, nullptr);
    inputTrimAttachment = std::make_unique<juce::WebSliderParameterAttachment> (parameter ("input_trim"), *inputTrimRelay, nullptr);
    outputTrimAttachment = std::make_unique<juce::WebSliderParameterAttachment> (parameter ("output_trim"), *outputTrimRelay, nullptr);
    bypassAttachment = std::make_unique<juce::WebToggleButtonParameterAttachment> (parameter ("bypass"), *bypassRelay, nullptr);
    autogainAttachment = std::make_unique<juce::WebToggleButtonParameterAttachment> (parameter ("autogain"), *autogainRelay, nullptr);
    modPlexiMidAttachment = std::make_unique<juce::WebToggleButtonParameterAttachment> (parameter ("mod_plexi_mid"), *modPlexiMidRelay, nullptr);
    modBeefAttachment = std::make_unique<juce::WebToggleButtonParameterAttachment> (parameter ("mod_beef"), *modBeefRelay, nullptr);
    modTightBassAttachment = std::make_unique<juce::WebToggleButtonParameterAttachment> (parameter ("mod_tight_bass"), *modTightBassRelay, nullptr);
    spectrumVizAttachment = std::make_unique<juce::WebToggleButtonParameterAttachment> (parameter ("spectrum_viz"), *spectrumVizRelay, nullptr);
    modGainBoostAttachment = std::make_unique<juce::WebComboBoxParameterAttachment> (parameter ("mod_gain_boost"), *modGainBoostRelay, nullptr);
    modInputWarmthAttachment = std::make_unique<juce::WebComboBoxParameterAttachment> (parameter ("mod_input_warmth"), *modInputWarmthRelay, nullptr);
    oversamplingAttachment = std::make_unique<juce::WebComboBoxParameterAttachment> (parameter ("oversampling"), *oversamplingRelay, nullptr);
}

juce::WebBrowserComponent::Options VoltbloomAudioProcessorEditor::createWebViewOptions (const juce::File& webView2Folder)
{
    using Options = juce::WebBrowserComponent::Options;
    using Arguments = juce::Array<juce::var>;
    using Completion = juce::WebBrowserComponent::NativeFunctionCompletion;

    const auto answeredBy = [this] (const char* name) { return nativeFunctions.find (name); };

    return Options {}
        .withBackend (Options::Backend::webview2)
        .withWinWebView2Options (Options::WinWebView2 {}
                                     .withUserDataFolder (webView2Folder)
                                     .withStatusBarDisabled()
                                     .withBackgroundColour (juce::Colour (0xff1a1a1a)))
        .withNativeIntegrationEnabled()
        .withKeepPageLoadedWhenBrowserIsHidden()
        .withResourceProvider ([] (const juce::String& path) { return EmbeddedResourceProvider::getResource (path); },
                               EmbeddedResourceProvider::getAllowedOrigin())
        .withNativeFunction ("requestWindowResize", answeredBy ("requestWindowResize"))
        .withNativeFunction ("setZoom", answeredBy ("setZoom"))
        .withNativeFunction ("getWindowSize", answeredBy ("getWindowSize"))
        .withNativeFunction ("setWindowSize", answeredBy ("setWindowSize"))
        .withNativeFunction ("finalizeResize", answeredBy ("finalizeResize"))
        .withNativeFunction ("setRouting", answeredBy ("setRouting"))
        .withNativeFunction ("setInputDest", answeredBy ("setInputDest"))
        .withNativeFunction ("loadPreset", answeredBy ("loadPreset"))
        .withNativeFunction ("showSavePresetDialog", answeredBy ("showSavePresetDialog"))
        .withNativeFunction ("setPanelState", answeredBy ("setPanelState"))
        .withNativeFunction ("showLoadPresetDialog", answeredBy ("showLoadPresetDialog"))
        .withNativeFunction ("getRoutingState", answeredBy ("getRoutingState"))
        .withNativeFunction ("showLoadIRDialog", [this] (const Arguments&, Completion completion)
        {
            DiagnosticLog::writeLine ("showLoadIRDialog called");

            fileChooser = std::make_unique<juce::FileChooser> ("Load Impulse Response",
                                                               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                               "*.wav;*.aiff;*.aif",
                                                               true,
                                                               false,
                                                               nullptr);

            fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                      [this] (const juce::FileChooser& chooser) { loadIRDialogCallback (chooser); });
            completion (true);
        })
        .withNativeFunction ("clearIR", [this] (const Arguments&, Completion completion)
        {
            DiagnosticLog::writeLine ("clearIR called");
            audioProcessor.clearImpulseResponse();
            callPage (PageMessages::irStatusCall (false, {}));
            seenIrStatusChanges = audioProcessor.irStatusChanges.load();
            completion (true);
        })
        .withNativeFunction ("getIRStatus", [this] (const Arguments&, Completion completion)
        {
            completion (PageMessages::irStatusReply (audioProcessor.irLoaded.load(), audioProcessor.irFileName));
        })
        .withNativeFunction ("getPluginInfo", [] (const Arguments&, Completion completion)
        {
            completion (PageMessages::pluginInfoReply (productName, JucePlugin_VersionString, companyName, productWebsite,
                                                       PageMessages::yearOfBuildDate (__DATE__)));
        })
        .withNativeFunction ("listUserPresets", answeredBy ("listUserPresets"))
        .withNativeFunction ("loadUserPresetByName", answeredBy ("loadUserPresetByName"))
        .withNativeFunction ("logTiming", [] (const Arguments& arguments, Completion completion)
        {
            if (! arguments.isEmpty())
                DiagnosticLog::writeLine (arguments[0].toString());

            completion (true);
        })
        .withNativeFunction ("hideLoadingOverlay", [this] (const Arguments&, Completion completion)
        {
            const auto elapsed = juce::String (nowMs() - constructionStartMs);
            DiagnosticLog::writeLine ("TIMING: hideLoadingOverlay called - TOTAL LOAD: " + elapsed + "ms");
            TimingLog::append (">>> TOTAL LOAD (JS ready): " + elapsed + "ms <<<\n");
            reveal();
            completion (true);
        })
        .withNativeFunction ("releaseFocus", [] (const Arguments&, Completion completion) { completion (true); })
        .withOptionsFrom (*bassRelay)
        .withOptionsFrom (*middleRelay)
        .withOptionsFrom (*trebleRelay)
        .withOptionsFrom (*presenceRelay)
        .withOptionsFrom (*preampGainRelay)
        .withOptionsFrom (*masterVolumeRelay)
        .withOptionsFrom (*biasAdjustRelay)
        .withOptionsFrom (*variacVoltageRelay)
        .withOptionsFrom (*inputTrimRelay)
        .withOptionsFrom (*outputTrimRelay)
        .withOptionsFrom (*bypassRelay)
        .withOptionsFrom (*autogainRelay)
        .withOptionsFrom (*modPlexiMidRelay)
        .withOptionsFrom (*modBeefRelay)
        .withOptionsFrom (*modTightBassRelay)
        .withOptionsFrom (*spectrumVizRelay)
        .withOptionsFrom (*modGainBoostRelay)
        .withOptionsFrom (*modInputWarmthRelay)
        .withOptionsFrom (*oversamplingRelay);
}

//==============================================================================
void VoltbloomAudioProcessorEditor::loadIRDialogCallback (const juce::FileChooser& chooser)
{
    const auto file = chooser.getResult();

    if (file == juce::File() || ! file.existsAsFile())
        return;

    audioProcessor.loadImpulseResponse (file);
    callPage (PageMessages::irStatusCall (audioProcessor.irLoaded.load(), audioProcessor.irFileName));
    seenIrStatusChanges = audioProcessor.irStatusChanges.load();

    // A refused file has logged why, and the page shows the built-in cabinet.
    if (audioProcessor.irFilePath == file.getFullPathName())
        DiagnosticLog::writeLine ("IR file loaded: " + file.getFullPathName());
}

void VoltbloomAudioProcessorEditor::callPage (const juce::String& script)
{
    webView->evaluateJavascript (script);
}

void VoltbloomAudioProcessorEditor::reveal()
{
    isLoading = false;
    webView->setBounds (0, 0, getWidth(), getHeight());
    webView->toFront (false);
    repaint();
}

//==============================================================================
void VoltbloomAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1a1a1a));

    if (! isLoading)
        return;

    const juce::Font font (juce::FontOptions().withHeight (42.0f).withStyle ("Bold"));

    JUCE_BEGIN_IGNORE_DEPRECATION_WARNINGS
    const auto wVolt = font.getStringWidth ("Volt");
    const auto wBloom = font.getStringWidth ("bloom");
    JUCE_END_IGNORE_DEPRECATION_WARNINGS

    const auto x = (getWidth() - (wVolt + wBloom)) / 2;
    const auto y = (getHeight() - 42) / 2;

    g.setFont (font);
    g.setColour (juce::Colours::white);
    g.drawText ("Volt", x, y, wVolt + 2, 46, juce::Justification::centred, false);
    g.setColour (juce::Colour (0xffd4af37));
    g.drawText ("bloom", x + wVolt, y, wBloom + 2, 46, juce::Justification::centred, false);
}

void VoltbloomAudioProcessorEditor::resized()
{
    ++resizeCount;
    DiagnosticLog::writeLine ("TIMING: resized() #" + juce::String (resizeCount) + " - "
                              + juce::String (getWidth()) + "x" + juce::String (getHeight()));

    if (webView != nullptr && webView->getWidth() > 0)
        webView->setBounds (0, 0, getWidth(), getHeight());
}

void VoltbloomAudioProcessorEditor::timerCallback()
{
    if (isLoading && splashTickCount++ >= 14)
    {
        const auto elapsed = juce::String (nowMs() - constructionStartMs);
        DiagnosticLog::writeLine ("TIMING: Splash complete (timer fallback) - TOTAL LOAD: " + elapsed + "ms");
        TimingLog::append (">>> TOTAL LOAD (timer fallback): " + elapsed + "ms <<<\n");
        reveal();
    }

    // A file that turned out unusable once read (or any other change the page did not ask for).
    if (const auto irChanges = audioProcessor.irStatusChanges.load(); irChanges != seenIrStatusChanges)
    {
        seenIrStatusChanges = audioProcessor.irStatusChanges.load();
        callPage (PageMessages::irStatusCall (audioProcessor.irLoaded.load(), audioProcessor.irFileName));
    }

    const auto relaxed = std::memory_order_relaxed;
    callPage (PageMessages::meters (audioProcessor.inputRmsDb.load (relaxed), audioProcessor.outputRmsDb.load (relaxed),
                                    audioProcessor.inputPeakDb.load (relaxed), audioProcessor.outputPeakDb.load (relaxed)));

    if (const auto* spectrumOn = audioProcessor.parameters.getRawParameterValue ("spectrum_viz");
        spectrumOn != nullptr && spectrumOn->load() > 0.5f)
    {
        std::array<float, VoltbloomAudioProcessor::numSpectrumBands> bands;

        for (size_t i = 0; i < bands.size(); ++i)
            bands[i] = audioProcessor.spectrumBands[i].load (relaxed);

        callPage (PageMessages::spectrum (bands.data(), (int) bands.size()));
    }

    if (voltageUpdateCounter++ >= 2)
    {
        voltageUpdateCounter = 0;
        callPage (PageMessages::voltageMeters (audioProcessor.acVoltage.load (relaxed), audioProcessor.plateVoltage.load (relaxed),
                                               audioProcessor.biasCurrent.load (relaxed)));
        callPage (PageMessages::autogainStatus (audioProcessor.autogainStatus.load (relaxed)));
    }
}
