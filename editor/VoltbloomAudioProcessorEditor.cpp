/*
 * Builds and runs the plug-in's editor. The constructor makes one relay per relayed parameter,
 * builds the web view's options from the page settings, the native functions and those relays,
 * creates the web view, then ties each parameter to its relay and points the view at the embedded
 * page. Each step is timed into the diagnostic log and the timing log. The view stays zero-sized
 * behind a painted splash until pageReady or the timer's fallback calls reveal. The 33 ms timer
 * then pushes meters, spectrum, voltages and impulse-response status into the page through
 * callPage.
 */
#include "VoltbloomAudioProcessorEditor.h"

#include "DiagnosticLog.h"
#include "EmbeddedResourceProvider.h"
#include "PageMessages.h"
#include "ParameterTable.h"
#include "TimingLog.h"
#include "VoltbloomAudioProcessor.h"
#include "WindowSizeFile.h"

#include <array>

namespace
{
    // High-resolution milliseconds; only differences between two readings are logged.
    double nowMs()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }

    juce::String ms (double milliseconds)
    {
        return DiagnosticLog::formatMilliseconds (milliseconds);
    }

    // Folds each relay's event listener and initial data into the options, in the list's order.
    template <typename Relay>
    juce::WebBrowserComponent::Options withOptionsFromEach (juce::WebBrowserComponent::Options options,
                                                            const std::vector<std::unique_ptr<Relay>>& relays)
    {
        for (const auto& relay : relays)
            options = options.withOptionsFrom (*relay);

        return options;
    }

    // Both counters run over the program's life, across every editor it makes.
    int resizeCount = 0;
    // Counts timer ticks so voltages and autogain status go out on every third tick; at namespace
    // scope, a new editor carries on from where the last one left it.
    int voltageUpdateCounter = 0;
}

//==============================================================================
VoltbloomAudioProcessorEditor::VoltbloomAudioProcessorEditor (VoltbloomAudioProcessor& p)
    : juce::AudioProcessorEditor (p), audioProcessor (p)
{
    // The start point for every timing below and for the total load that pageReady or the timer
    // fallback reports.
    constructionStartMs = nowMs();
    // Taken now so the timer only pushes impulse-response changes that happen after this editor
    // was made.
    seenIrStatusChanges = audioProcessor.irStatusChanges.load();

    // The folder must exist before the first append, or on a first start the header and timings
    // are dropped, since a failed write does nothing.
    TimingLog::createMakerFolder();
    TimingLog::append (TimingLog::makeHeader (juce::Time::getCurrentTime()));

    // Relays come first: the web view's options are built from them below, and the attachments
    // refer to them later.
    createRelays();
    const auto relayMark = nowMs();
    DiagnosticLog::writeLine ("TIMING: Relays created in " + ms (relayMark - constructionStartMs) + "ms");
    TimingLog::append ("Relays: " + ms (relayMark - constructionStartMs) + "ms\n");

    const auto folderStart = nowMs();
    // The WebView2 user data folder lives beside the logs in the maker folder and is made on first
    // use.
    const auto webView2Folder = TimingLog::getMakerFolder().getChildFile ("Voltbloom_WebView2");
    if (! webView2Folder.exists())
        webView2Folder.createDirectory();
    const auto folderTime = nowMs() - folderStart;
    DiagnosticLog::writeLine ("TIMING [WIN]: WebView2 folder check/create in " + ms (folderTime) + "ms");
    DiagnosticLog::writeLine ("Voltbloom: WebView2 user data folder: " + webView2Folder.getFullPathName());
    TimingLog::append ("UDF check/create: " + ms (folderTime) + "ms (" + webView2Folder.getFullPathName() + ")\n");

    const auto optionsStart = nowMs();
    // Needs the relays already made, as withRelayOptions reads the three relay lists.
    const auto options = createWebViewOptions (webView2Folder);
    DiagnosticLog::writeLine ("TIMING [WIN]: Options built in " + ms (nowMs() - optionsStart) + "ms");

    const auto webViewStart = nowMs();
    // The web view takes its options here, at construction, so the relays and native functions
    // must already be in them.
    webView = std::make_unique<juce::WebBrowserComponent> (options);
    const auto webViewTime = nowMs() - webViewStart;
    DiagnosticLog::writeLine ("TIMING [WIN]: WebBrowserComponent instantiated in " + ms (webViewTime) + "ms");
    TimingLog::append (">>> WebBrowserComponent: " + ms (webViewTime) + "ms <<<\n");
    const auto webViewMark = nowMs();
    DiagnosticLog::writeLine ("TIMING: WebView created in " + ms (webViewMark - relayMark) + "ms");

    // Each attachment pairs a parameter with an existing relay, so this must follow createRelays.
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
    // Loads the page from the resource provider's root; every request the page makes is answered
    // by EmbeddedResourceProvider::getResource.
    webView->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());
    const auto navigationEnd = nowMs();
    DiagnosticLog::writeLine ("TIMING [WIN]: goToURL in " + ms (navigationEnd - navigationStart) + "ms");
    DiagnosticLog::writeLine ("TIMING: goToURL called in " + ms (navigationEnd - attachmentsMark) + "ms");

    // The size is set before the constrainer is installed, so it is taken as it is.
    const auto size = WindowSizeFile::readSavedSize();
    // setSize runs resized(), which leaves the still zero-width web view alone.
    setSize (size.x, size.y);
    setOpaque (true);
    // These are the limits WindowSizeFile::parse checks, so a size read back from the file already
    // lies within them.
    constrainer.setMinimumSize (WindowSizeFile::minWidth, WindowSizeFile::minHeight);
    constrainer.setMaximumSize (WindowSizeFile::maxWidth, WindowSizeFile::maxHeight);
    setResizable (true, true);
    // The window applies the constrainer to the restored size; held to the page's start
    // shape it would trim a pixel from a size of slightly another shape (the default one
    // too), and the page would then save the smaller size: the window shrank on every start.
    constrainer.setFixedAspectRatio ((double) size.x / size.y);
    // Installed only after the ratio is set; for example, 1205x867 fixes a ratio of about 1.39.
    setConstrainer (&constrainer);

    // 33 ms gives about 30 ticks a second; the fifteenth tick, roughly half a second in, is the
    // splash fallback.
    startTimer (33);

    // Last, so the window's title bar, its buttons and any dialog take the product's look.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    const auto total = nowMs() - constructionStartMs;
    DiagnosticLog::writeLine ("TIMING: Constructor total: " + ms (total) + "ms");
    TimingLog::append ("CONSTRUCTOR TOTAL: " + ms (total) + "ms\n");
}

VoltbloomAudioProcessorEditor::~VoltbloomAudioProcessorEditor()
{
    // Stopped first, so no tick can call callPage on a web view that is about to be destroyed.
    stopTimer();

    // Back to JUCE's own look before ours goes, so no window is left drawing with it.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    // Member order does the rest: the open dialog goes first, then the attachments (they refer
    // to the relays), then the web view (it holds the relays' listeners), then the relays.
}

//==============================================================================
void VoltbloomAudioProcessorEditor::createRelays()
{
    // inRelayOrder yields table indices, and each kind's list fills in that order, which is the
    // order withRelayOptions later hands the relays to the page.
    for (const auto index : ParameterTable::inRelayOrder())
    {
        const auto& entry = ParameterTable::entries[(size_t) index];

        switch (entry.relay)
        {
            case ParameterTable::Relay::slider:   sliderRelays.push_back (std::make_unique<juce::WebSliderRelay> (entry.id)); break;
            case ParameterTable::Relay::toggle:   toggleRelays.push_back (std::make_unique<juce::WebToggleButtonRelay> (entry.id)); break;
            case ParameterTable::Relay::comboBox: comboBoxRelays.push_back (std::make_unique<juce::WebComboBoxRelay> (entry.id)); break;
            // An entry without a relay is not expected here: debug builds stop, and release builds
            // make nothing for it.
            case ParameterTable::Relay::none:     jassertfalse; break;
        }
    }
}

void VoltbloomAudioProcessorEditor::createAttachments()
{
    // Each attachment takes the slot of its relay, so the lists stay in relay order whatever
    // order the attachments are made in.
    sliderAttachments.resize (sliderRelays.size());
    toggleAttachments.resize (toggleRelays.size());
    comboBoxAttachments.resize (comboBoxRelays.size());

    // A relay's slot is its place among the relays of its kind, as createRelays made them.
    std::array<size_t, ParameterTable::count> slots {};
    // Relays made so far of each kind, indexed by the Relay value, with one entry per case of the
    // switch.
    std::array<size_t, 4> madeOfKind {};

    for (const auto index : ParameterTable::inRelayOrder())
        slots[(size_t) index] = madeOfKind[(size_t) ParameterTable::entries[(size_t) index].relay]++;

    // Attachment order may differ from relay order; the slots still put each attachment at the
    // same place as its relay.
    for (const auto index : ParameterTable::inAttachmentOrder())
    {
        const auto& entry = ParameterTable::entries[(size_t) index];
        // Looked up by the same identifier that named the relay; only debug builds check that it
        // was found.
        auto* parameter = audioProcessor.parameters.getParameter (entry.id);
        jassert (parameter != nullptr);

        switch (entry.relay)
        {
            case ParameterTable::Relay::slider:
            {
                const auto slot = slots[(size_t) index];
                // nullptr for the undo manager, so changes made from the page are not recorded for
                // undo.
                sliderAttachments[slot] = std::make_unique<juce::WebSliderParameterAttachment> (*parameter, *sliderRelays[slot], nullptr);
                break;
            }
            case ParameterTable::Relay::toggle:
            {
                const auto slot = slots[(size_t) index];
                toggleAttachments[slot] = std::make_unique<juce::WebToggleButtonParameterAttachment> (*parameter, *toggleRelays[slot], nullptr);
                break;
            }
            case ParameterTable::Relay::comboBox:
            {
                const auto slot = slots[(size_t) index];
                comboBoxAttachments[slot] = std::make_unique<juce::WebComboBoxParameterAttachment> (*parameter, *comboBoxRelays[slot], nullptr);
                break;
            }
            case ParameterTable::Relay::none:
                jassertfalse;
                break;
        }
    }
}

//==============================================================================
juce::WebBrowserComponent::Options VoltbloomAudioProcessorEditor::createWebViewOptions (const juce::File& webView2Folder)
{
    auto options = createPageOptions (webView2Folder);
    // registerAll takes the options and gives them back with the named native functions the page
    // calls.
    options = nativeFunctions.registerAll (std::move (options));
    return withRelayOptions (std::move (options));
}

juce::WebBrowserComponent::Options VoltbloomAudioProcessorEditor::createPageOptions (const juce::File& webView2Folder)
{
    using Options = juce::WebBrowserComponent::Options;

    // WebView2 keeps its data in the given folder and shows the same near-black that paint fills
    // with. Native integration carries both the native functions and the relays, and every page
    // request is served from the embedded resources for the allowed origin.
    return Options {}
        .withBackend (Options::Backend::webview2)
        .withWinWebView2Options (Options::WinWebView2 {}
                                     .withUserDataFolder (webView2Folder)
                                     .withStatusBarDisabled()
                                     .withBackgroundColour (juce::Colour (0xff1a1a1a)))
        .withNativeIntegrationEnabled()
        .withKeepPageLoadedWhenBrowserIsHidden()
        .withResourceProvider ([] (const juce::String& path) { return EmbeddedResourceProvider::getResource (path); },
                               EmbeddedResourceProvider::getAllowedOrigin());
}

juce::WebBrowserComponent::Options VoltbloomAudioProcessorEditor::withRelayOptions (juce::WebBrowserComponent::Options options) const
{
    // Sliders, then toggles, then combo boxes, with each list in relay order.
    options = withOptionsFromEach (std::move (options), sliderRelays);
    options = withOptionsFromEach (std::move (options), toggleRelays);
    return withOptionsFromEach (std::move (options), comboBoxRelays);
}

//==============================================================================
void VoltbloomAudioProcessorEditor::pageToldOfIrStatus()
{
    // Reached through nativeFunctions once the page has shown the status itself, so the timer does
    // not send the same change again.
    seenIrStatusChanges = audioProcessor.irStatusChanges.load();
}

void VoltbloomAudioProcessorEditor::pageReady()
{
    // Runs when the page reports it is ready; if the timer fallback revealed first, this still
    // logs and reveal runs a second time.
    const auto elapsed = juce::String (nowMs() - constructionStartMs);
    DiagnosticLog::writeLine ("TIMING: hideLoadingOverlay called - TOTAL LOAD: " + elapsed + "ms");
    TimingLog::append (">>> TOTAL LOAD (JS ready): " + elapsed + "ms <<<\n");
    reveal();
}

void VoltbloomAudioProcessorEditor::callPage (const juce::String& script)
{
    // No callback is passed, so the script's result and any error are dropped.
    webView->evaluateJavascript (script);
}

void VoltbloomAudioProcessorEditor::reveal()
{
    // Clearing isLoading ends the splash in paint and stops the timer fallback, whose condition
    // reads it first.
    isLoading = false;
    // From here on, resized() keeps the web view in step with the editor, because its width is now
    // above zero.
    webView->setBounds (0, 0, getWidth(), getHeight());
    // false brings the view above the editor's other children without giving it keyboard focus.
    webView->toFront (false);
    repaint();
}

//==============================================================================
void VoltbloomAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The editor is set opaque, so every pixel is filled on each paint, with or without the
    // splash.
    g.fillAll (juce::Colour (0xff1a1a1a));

    if (! isLoading)
        return;

    const juce::Font font (juce::FontOptions().withHeight (42.0f).withStyle ("Bold"));

    JUCE_BEGIN_IGNORE_DEPRECATION_WARNINGS
    const auto wVolt = font.getStringWidth ("Volt");
    const auto wBloom = font.getStringWidth ("bloom");
    JUCE_END_IGNORE_DEPRECATION_WARNINGS

    const auto x = (getWidth() - (wVolt + wBloom)) / 2;
    // 42 is the font height, so the text sits centred vertically.
    const auto y = (getHeight() - 42) / 2;

    g.setFont (font);
    g.setColour (juce::Colours::white);
    // Each box is two pixels wider than its measured text and four taller than the font, leaving
    // room around each half.
    g.drawText ("Volt", x, y, wVolt + 2, 46, juce::Justification::centred, false);
    g.setColour (juce::Colour (0xffd4af37));
    g.drawText ("bloom", x + wVolt, y, wBloom + 2, 46, juce::Justification::centred, false);
}

void VoltbloomAudioProcessorEditor::resized()
{
    // Counted over the program's life, not per editor, and used only for the log.
    ++resizeCount;
    DiagnosticLog::writeLine ("TIMING: resized() #" + juce::String (resizeCount) + " - "
                              + juce::String (getWidth()) + "x" + juce::String (getHeight()));

    // While the splash is up, the web view is zero-wide and stays so; only after reveal does it
    // follow the editor's size.
    if (webView != nullptr && webView->getWidth() > 0)
        webView->setBounds (0, 0, getWidth(), getHeight());
}

void VoltbloomAudioProcessorEditor::timerCallback()
{
    // With the post-increment, ticks at counts 0 to 13 wait and the fifteenth tick, about 495 ms
    // in, reveals; once isLoading is false the count stops growing.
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

    // Relaxed loads: each meter value is read on its own, with no ordering among them.
    const auto relaxed = std::memory_order_relaxed;
    callPage (PageMessages::meters (audioProcessor.inputRmsDb.load (relaxed), audioProcessor.outputRmsDb.load (relaxed),
                                    audioProcessor.inputPeakDb.load (relaxed), audioProcessor.outputPeakDb.load (relaxed)));

    // Spectrum data goes out only while the spectrum_viz parameter exists and is above 0.5.
    if (const auto* spectrumOn = audioProcessor.parameters.getRawParameterValue ("spectrum_viz");
        spectrumOn != nullptr && spectrumOn->load() > 0.5f)
    {
        // Copied band by band into a local array, then passed on as a pointer and a count.
        std::array<float, VoltbloomAudioProcessor::numSpectrumBands> bands;

        for (size_t i = 0; i < bands.size(); ++i)
            bands[i] = audioProcessor.spectrumBands[i].load (relaxed);

        callPage (PageMessages::spectrum (bands.data(), (int) bands.size()));
    }

    // Counts 0 and 1 skip, and count 2 sends and resets, so these go out every third tick, about
    // every 99 ms.
    if (voltageUpdateCounter++ >= 2)
    {
        voltageUpdateCounter = 0;
        callPage (PageMessages::voltageMeters (audioProcessor.acVoltage.load (relaxed), audioProcessor.plateVoltage.load (relaxed),
                                               audioProcessor.biasCurrent.load (relaxed)));
        callPage (PageMessages::autogainStatus (audioProcessor.autogainStatus.load (relaxed)));
    }
}
