/*
 * End-to-end tests that open the real editor in a window, wait for its page, and check it from
 * three sides. They look at the standard-error lines since the fixture's mark, the page state read
 * back through tagged evaluations, and processor fields read on the message thread. The helpers
 * match whole lines by regex, pick lines by prefix, and paint the editor off-screen to detect the
 * splash. They also read the timing log file and install recorders that replace the page's update
 * functions so that later pushes can be inspected in order. Recorders only catch pushes made after
 * they are installed, so tests install them once the page has loaded.
 */
#include "EditorHarness.h"
#include "TitleBarButton.h"
#include "VoltbloomLookAndFeel.h"

#include <BinaryData.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <regex>

using namespace EditorHarness;

namespace
{
    bool isOurLookTheDefault()
    {
        // A type test on the current default look, which the editor is expected to install while
        // it lives.
        return dynamic_cast<VoltbloomLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr;
    }

    bool fullMatch (const juce::String& text, const std::string& pattern)
    {
        // regex_match needs the whole text to match, not a part. For example, \d+\.\d matches
        // "12.3" but not "12.34".
        return std::regex_match (text.toStdString(), std::regex (pattern));
    }

    std::string escapeForRegex (const juce::String& text)
    {
        static const std::regex special (R"([.^$|()\[\]{}*+?\\])");
        // "$&" is the whole match, so each metacharacter gets a backslash before it; "/tmp/a.b"
        // becomes "/tmp/a\.b".
        return std::regex_replace (text.toStdString(), special, R"(\$&)");
    }

    juce::StringArray linesStartingWith (const juce::StringArray& lines, const juce::StringArray& prefixes)
    {
        juce::StringArray result;

        for (const auto& line : lines)
            for (const auto& prefix : prefixes)
                if (line.startsWith (prefix))
                {
                    result.add (line);
                    // The break adds a line at most once even when several prefixes match, and the
                    // lines keep their order.
                    break;
                }

        return result;
    }

    int countLinesStartingWith (const juce::StringArray& lines, const juce::String& prefix)
    {
        return linesStartingWith (lines, { prefix }).size();
    }

    double numberAfter (const juce::String& line, const juce::String& label)
    {
        // Reads the number right after the label. For example, "... created in 12.3ms" with the
        // label "created in " gives 12.3, because parsing stops at "ms".
        return line.fromFirstOccurrenceOf (label, false, false).getDoubleValue();
    }

    /** Paints the editor itself (not its children) and tells whether the gold of the splash shows. */
    bool editorPaintsTheSplash (VoltbloomAudioProcessorEditor& editor)
    {
        // The image starts transparent. Calling only the editor's own paint keeps the web view
        // child from covering the splash.
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        editor.paint (g);

        int goldPixels = 0;
        // The colour must match exactly, so antialiased edges do not count.
        const juce::Colour gold (0xffd4af37);

        // Sampling every second pixel each way looks at a quarter of the image; more than 10 gold
        // samples count as the splash.
        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
                if (image.getPixelAt (x, y) == gold)
                    ++goldPixels;

        return goldPixels > 10;
    }

    juce::String logFileBytes()
    {
        juce::MemoryBlock bytes;
        // The timing log in the product's folder under application data. A missing file loads
        // nothing and gives an empty string.
        juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getChildFile ("OrvelAudio").getChildFile ("Voltbloom_timing.log").loadFileAsData (bytes);
        return bytes.toString();
    }

    /** Replaces the page's update functions with recorders that keep every call in order. */
    const char* const pushRecorders =
        "window.__pushes = [];"
        "window.updateMeters = (...a) => window.__pushes.push(['meters', a]);"
        "window.updateSpectrum = (...a) => window.__pushes.push(['spectrum', a]);"
        "window.updateVoltageMeters = (...a) => window.__pushes.push(['voltages', a]);"
        "window.updateAutogainStatus = (...a) => window.__pushes.push(['autogain', a]);"
        "window.updateIRStatus = (...a) => window.__pushes.push(['ir', a]);";
}

//==============================================================================
TEST (EditorInWindowTest, ConstructionWritesItsTimingLinesAndStartsTheLogFile)
{
    // Deleting the product's folder first makes this a first run, so the folder is created anew
    // and the log starts fresh.
    const auto makerFolder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("OrvelAudio");
    makerFolder.deleteRecursively();
    ASSERT_FALSE (makerFolder.exists());

    // webViewBounds starts non-empty, so the isEmpty check below fails if the hook never ran.
    struct AtConstruction { bool webViewVisible = false; juce::Rectangle<int> webViewBounds { 1, 1, 1, 1 }; juce::Rectangle<int> editorBounds; bool ourLook = false; };
    AtConstruction atConstruction;

    EditorWindow fixture ([&] (EditorWindow& w)
    {
        // The hook runs on the message thread right after the editor's constructor, before the
        // window exists.
        atConstruction = { w.webView().isVisible(), w.webView().getBounds(), w.editor().getLocalBounds(), isOurLookTheDefault() };
    });

    // Right after construction: a visible but empty web view behind the splash, the default size.
    EXPECT_TRUE (atConstruction.webViewVisible);
    EXPECT_TRUE (atConstruction.webViewBounds.isEmpty());
    // The editor's default size is 483 by 578.
    EXPECT_EQ (atConstruction.editorBounds, juce::Rectangle<int> (0, 0, 483, 578));
    EXPECT_TRUE (atConstruction.ourLook);
    EXPECT_FALSE (fixture.webView().getWantsKeyboardFocus());

    // The window took its title-bar buttons from the product's look.
    EXPECT_NE (onMessageThread ([&] { return dynamic_cast<TitleBarButton*> (fixture.window().getCloseButton()); }), nullptr);

    // The reveal comes first, because the total-load line is written at the reveal.
    ASSERT_TRUE (waitUntil ([&] { return fixture.isRevealed(); }));
    const auto totalLine = StderrTap::get().waitForLine (fixture.stderrMark(), [] (const juce::String& line)
    {
        return line.startsWith ("TIMING: hideLoadingOverlay called - TOTAL LOAD: ")
            || line.startsWith ("TIMING: Splash complete (timer fallback) - TOTAL LOAD: ");
    });
    ASSERT_GE (totalLine, 0);

    const auto webView2Folder = makerFolder.getChildFile ("Voltbloom_WebView2");
    EXPECT_TRUE (webView2Folder.isDirectory());

    // The constructor's standard-error lines, in their order (other lines may come between).
    const auto constructorLines = linesStartingWith (StderrTap::get().linesSince (fixture.stderrMark()),
                                                     { "TIMING", "Voltbloom: WebView2" });
    // Matches a duration with exactly one decimal, such as "12.3".
    const std::string d1 = R"(\d+\.\d)";
    // Pattern i must match the i-th line that starts with one of the two prefixes, so this list
    // fixes both the text and the order of the constructor's lines.
    const std::vector<std::string> expected {
        "TIMING: Relays created in " + d1 + "ms",
        R"(TIMING \[WIN\]: WebView2 folder check/create in )" + d1 + "ms",
        "Voltbloom: WebView2 user data folder: " + escapeForRegex (webView2Folder.getFullPathName()),
        R"(TIMING \[WIN\]: Options built in )" + d1 + "ms",
        R"(TIMING \[WIN\]: WebBrowserComponent instantiated in )" + d1 + "ms",
        "TIMING: WebView created in " + d1 + "ms",
        "TIMING: Attachments created in " + d1 + "ms",
        R"(TIMING \[WIN\]: addAndMakeVisible in )" + d1 + "ms",
        R"(TIMING \[WIN\]: goToURL in )" + d1 + "ms",
        "TIMING: goToURL called in " + d1 + "ms",
        R"(TIMING: resized\(\) #\d+ - 483x578)",
        "TIMING: Constructor total: " + d1 + "ms",
    };

    // The assert stops the test before the indexed reads below could go past the end.
    ASSERT_GE (constructorLines.size(), (int) expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE (fullMatch (constructorLines[(int) i], expected[i])) << constructorLines[(int) i] << "\n  does not match " << expected[i];

    // The durations nest: the web view's span holds its instantiation, the total holds both.
    const auto instantiated = numberAfter (constructorLines[4], "instantiated in ");
    const auto webViewSpan = numberAfter (constructorLines[5], "created in ");
    const auto total = numberAfter (constructorLines[11], "total: ");
    // 0.1 ms of slack absorbs the rounding of each value to one decimal.
    EXPECT_GE (webViewSpan + 0.1, instantiated);
    EXPECT_GE (total + 0.1, webViewSpan);

    // The resize counter runs across the whole process, so only the first editor in the process is
    // expected to print #1.
    if (fixture.editorsMadeBefore() == 0)
    {
        EXPECT_EQ (constructorLines[10], "TIMING: resized() #1 - 483x578");
    }

    // The log file of a first run: an empty line, the header and the four summaries, then the
    // total load time of the reveal, every line ended by CR LF.
    const auto log = logFileBytes();
    // A first-run log begins with a blank CR LF line, and the header's date is matched by format
    // only. The load time allows an exponent, and an optional second JS-ready line covers the page
    // asking after the fallback already fired.
    const std::string pattern =
        "\r\n"
        R"(=== Voltbloom Load \d{1,2} (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d{1,2}:\d{2}:\d{2} ===)" "\r\n"
        "Relays: " + d1 + "ms\r\n"
        "UDF check/create: " + d1 + R"(ms \()" + escapeForRegex (webView2Folder.getFullPathName()) + "\\)\r\n"
        ">>> WebBrowserComponent: " + d1 + "ms <<<\r\n"
        "CONSTRUCTOR TOTAL: " + d1 + "ms\r\n"
        R"(>>> TOTAL LOAD \((timer fallback|JS ready)\): [0-9.e+]+ms <<<)" "\r\n"
        R"((>>> TOTAL LOAD \(JS ready\): [0-9.e+]+ms <<<)" "\r\n)?";
    EXPECT_TRUE (fullMatch (log, pattern)) << log;
    // The text is pieces free of line feeds joined by "\r\n", so every line feed must follow a
    // carriage return.
    EXPECT_TRUE (fullMatch (log, "[^\n]*(\r\n[^\n]*)*")) << "a line feed without its carriage return";
}

TEST (EditorInWindowTest, PageLoadsThroughTheProviderWithTheBridgeAndAllNativeFunctions)
{
    EditorWindow fixture;
    ASSERT_TRUE (fixture.waitForPage());

    const auto lines = StderrTap::get().linesSince (fixture.stderrMark());
    // indexOf needs an exact line and gives -1 when the line is missing.
    const auto root = lines.indexOf ("Voltbloom: Resource request for: /");
    // The size comes from the embedded data, so the served page must be the whole embedded file.
    const auto serving = lines.indexOf ("Voltbloom: Serving index.html, size: " + juce::String (BinaryData::index_htmlSize));
    const auto bridge = lines.indexOf ("Voltbloom: Resource request for: /js/juce/index.js");
    const auto interop = lines.indexOf ("Voltbloom: Resource request for: /js/juce/check_native_interop.js");
    EXPECT_GE (root, 0);
    // The serving line must come right after the root request line, with nothing in between.
    EXPECT_EQ (serving, root + 1);
    EXPECT_GT (bridge, serving);
    EXPECT_GT (interop, bridge);
    EXPECT_EQ (countLinesStartingWith (lines, "Voltbloom: ERROR - Resource not found: "), 0);

    const auto data = fixture.read ("window.__JUCE__.initialisationData");

    // Returns an empty array when the key is missing or is not an array.
    const auto namesOf = [&data] (const char* key)
    {
        juce::StringArray names;
        if (const auto* list = data[key].getArray())
            for (const auto& name : *list)
                names.add (name.toString());
        return names;
    };

    auto functions = namesOf ("__juce__functions");
    // Both lists are sorted, so the registration order of the functions does not matter. The
    // slider, toggle and combo lists below are compared in order.
    functions.sort (false);
    juce::StringArray expectedFunctions { "requestWindowResize", "setZoom", "getWindowSize", "setWindowSize", "finalizeResize",
                                          "setRouting", "setInputDest", "loadPreset", "showSavePresetDialog", "setPanelState",
                                          "showLoadPresetDialog", "getRoutingState", "showLoadIRDialog", "clearIR", "getIRStatus",
                                          "getPluginInfo", "listUserPresets", "loadUserPresetByName", "logTiming",
                                          "hideLoadingOverlay", "releaseFocus" };
    expectedFunctions.sort (false);
    EXPECT_EQ (functions.joinIntoString (","), expectedFunctions.joinIntoString (","));

    EXPECT_EQ (namesOf ("__juce__sliders").joinIntoString (","),
               "bass,middle,treble,presence,preamp_gain,master_volume,bias_adjust,variac_voltage,input_trim,output_trim");
    EXPECT_EQ (namesOf ("__juce__toggles").joinIntoString (","),
               "bypass,autogain,mod_plexi_mid,mod_beef,mod_tight_bass,spectrum_viz");
    EXPECT_EQ (namesOf ("__juce__comboBoxes").joinIntoString (","),
               "mod_gain_boost,mod_input_warmth,oversampling");
}

TEST (EditorInWindowTest, RelaysCarryParametersBothWays)
{
    EditorWindow fixture;
    ASSERT_TRUE (fixture.waitForPage());

    auto& tree = fixture.processor().parameters;
    const auto setNormalised = [&tree] (const char* id, float value)
    {
        // Sets a normalised value on the message thread, where the relays expect parameter
        // changes.
        onMessageThread ([&] { tree.getParameter (id)->setValueNotifyingHost (value); });
    };
    // run returns no value, so each round stores the probe in window.__probe and read fetches it.
    // String() makes the comparison textual, so 0.25 must arrive as "0.25". A read may still see
    // the previous probe, which the loop tolerates.
    const auto pageValueBecomes = [&fixture] (const juce::String& expression, const juce::String& expected)
    {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        juce::String value;
        while (std::chrono::steady_clock::now() < deadline)
        {
            fixture.run ("import('./js/juce/index.js').then((b) => { window.__probe = String(" + expression + "); });");
            value = fixture.read ("String(window.__probe)").toString();
            if (value == expected)
                return true;
            sleepFor (30ms);
        }
        ADD_FAILURE() << expression << " stayed " << value << ", expected " << expected;
        return false;
    };
    const auto parameterBecomes = [&tree] (const char* id, float normalised)
    {
        // A 1e-4 tolerance absorbs float rounding on the way through the relay.
        return waitUntil ([&] { return std::abs (tree.getParameter (id)->getValue() - normalised) < 1.0e-4f; }, 5s);
    };

    // Processor to page.
    setNormalised ("bass", 0.25f);
    pageValueBecomes ("b.getSliderState('bass').getNormalisedValue()", "0.25");
    setNormalised ("bypass", 1.0f);
    pageValueBecomes ("b.getToggleState('bypass').getValue()", "true");
    setNormalised ("mod_input_warmth", 1.0f);  // the last of four choices
    // Normalised 1.0 maps to the last of four choices, index 3.
    pageValueBecomes ("b.getComboBoxState('mod_input_warmth').getChoiceIndex()", "3");

    // Page to processor.
    fixture.run ("import('./js/juce/index.js').then((b) => {"
                 "  b.getSliderState('treble').setNormalisedValue(0.75);"
                 "  b.getToggleState('mod_beef').setValue(true);"
                 "  b.getComboBoxState('oversampling').setChoiceIndex(2);"
                 "});");
    EXPECT_TRUE (parameterBecomes ("treble", 0.75f));
    EXPECT_TRUE (parameterBecomes ("mod_beef", 1.0f));
    EXPECT_TRUE (waitUntil ([&] { return dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter ("oversampling"))->getIndex() == 2; }, 5s));
}

TEST (EditorInWindowTest, NativeFunctionsAnswerThePage)
{
    EditorWindow fixture;
    ASSERT_TRUE (fixture.waitForPage());

    auto& processor = fixture.processor();

    // The fields are set on the message thread, where the native function reads them.
    onMessageThread ([&] { processor.irLoaded = true; processor.irFileName = "4 x 12 Cabinet"; });
    EXPECT_EQ (fixture.callNative ("getIRStatus").toString(), "{\"loaded\":true,\"fileName\":\"4 x 12 Cabinet\"}");

    onMessageThread ([&] { processor.irFileName = "Bob's \"Hall\" \\ IR.wav"; });
    const auto withQuotes = fixture.callNative ("getIRStatus").toString();
    // In the JSON text each quote becomes \" and the backslash becomes \\, so the name survives as
    // text.
    EXPECT_EQ (withQuotes, "{\"loaded\":true,\"fileName\":\"Bob's \\\"Hall\\\" \\\\ IR.wav\"}");
    // Parsing the text back gives the original name, proving the escaping round-trips.
    EXPECT_EQ (juce::JSON::parse (withQuotes)["fileName"].toString(), "Bob's \"Hall\" \\ IR.wav");

    const auto info = fixture.callNative ("getPluginInfo").toString();
    EXPECT_TRUE (fullMatch (info, R"(\{"name":"Voltbloom","version":"1\.0\.63","company":"Orvel Audio","website":"https://[^"]+","year":"\d{4}"\})")) << info;

    EXPECT_EQ (fixture.callNative ("releaseFocus"), juce::var (true));

    const auto mark = StderrTap::get().mark();
    // logTiming is tried with a string, a number and no argument. Each returns true, and the first
    // two are printed verbatim as their own lines.
    EXPECT_EQ (fixture.callNative ("logTiming", "'WEBVIEW_TIMING: from the test @ 1.0ms'"), juce::var (true));
    EXPECT_EQ (fixture.callNative ("logTiming", "42.5"), juce::var (true));
    EXPECT_EQ (fixture.callNative ("logTiming"), juce::var (true));
    EXPECT_GE (StderrTap::get().waitForLine (mark, [] (const juce::String& l) { return l == "WEBVIEW_TIMING: from the test @ 1.0ms"; }), 0);
    EXPECT_GE (StderrTap::get().waitForLine (mark, [] (const juce::String& l) { return l == "42.5"; }), 0);

    // The routing, preset, panel and window-size functions called without their arguments.
    struct NoArguments { const char* name; juce::var reply; };
    // With no arguments the functions answer with the fallback replies given here: false, true,
    // "{}" or "[]".
    const NoArguments answers[] = {
        { "requestWindowResize", false }, { "setZoom", false }, { "setWindowSize", false }, { "finalizeResize", true },
        { "setRouting", false }, { "setInputDest", false }, { "loadPreset", "{}" }, { "setPanelState", false },
        { "getRoutingState", "[]" }, { "loadUserPresetByName", "{}" },
    };

    for (const auto& a : answers)
        EXPECT_EQ (fixture.callNative (a.name), a.reply) << a.name;

    EXPECT_TRUE (juce::JSON::parse (fixture.callNative ("listUserPresets").toString()).isArray());
    const auto size = fixture.callNative ("getWindowSize").toString();
    // The reported editor size must be the default 483 by 578; the peer and top-level sizes only
    // need to be integers.
    EXPECT_TRUE (fullMatch (size, R"(\{"width":483,"height":578,"peerW":\d+,"peerH":\d+,"topW":\d+,"topH":\d+\})")) << size;
}

TEST (EditorInWindowTest, ClearingTheImpulseResponseTellsThePageAndTheProcessor)
{
    EditorWindow fixture;
    ASSERT_TRUE (fixture.waitForPage());
    auto& processor = fixture.processor();

    const auto room = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("room.wav");
    // The embedded cabinet file is written under the name room.wav, so the expected names below
    // follow from it.
    ASSERT_TRUE (room.replaceWithData (BinaryData::_2_x_12_CABINET_WAV, (size_t) BinaryData::_2_x_12_CABINET_WAVSize));
    onMessageThread ([&] { processor.loadImpulseResponse (room); });
    // The loader works away from the message thread, so the test waits until it is idle before
    // checking the name.
    EXPECT_TRUE (waitUntil ([&] { return ! processor.impulseResponseLoader.isBusy(); }));
    // The processor keeps the full file name, while the page shows it without the extension.
    EXPECT_TRUE (onMessageThread ([&] { return processor.irFileName == "room.wav"; }));
    // The timer tells the page of the load; the recorders must come in after that.
    ASSERT_TRUE (fixture.waitForTrue ("document.getElementById('ir-filename').textContent === 'room'"))
        << "the page was not told of the load";
    fixture.run (pushRecorders);

    const auto mark = StderrTap::get().mark();
    EXPECT_EQ (fixture.callNative ("clearIR"), juce::var (true));

    EXPECT_GE (StderrTap::get().waitForLine (mark, [] (const juce::String& l) { return l == "clearIR called"; }), 0);
    EXPECT_TRUE (waitUntil ([&] { return ! processor.irLoaded.load(); }));
    EXPECT_TRUE (onMessageThread ([&] { return processor.irFileName.isEmpty() && processor.irFilePath.isEmpty(); }));

    const auto calls = fixture.read ("window.__pushes.filter((p) => p[0] === 'ir')");
    // Exactly one impulse-response push is expected, with the arguments [false, ""].
    ASSERT_EQ (calls.size(), 1);
    EXPECT_EQ (juce::JSON::toString (calls[0][1], true), "[false, \"\"]");

    EXPECT_EQ (fixture.callNative ("getIRStatus").toString(), "{\"loaded\":false,\"fileName\":\"\"}");
}

TEST (EditorInWindowTest, ImpulseResponseDialogLoadsTheChosenFileAndTellsThePage)
{
    // The test drives JUCE's own file dialog, which is only used when no native dialog is
    // available.
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a native file dialog (zenity or kdialog) cannot be driven from here";

    EditorWindow fixture;
    ASSERT_TRUE (fixture.waitForPage());
    auto& processor = fixture.processor();
    fixture.run (pushRecorders);

    // A name that would break a naively quoted script or JSON text.
    const auto folder = testHome().getChildFile ("impulses");
    folder.createDirectory();
    const auto irFile = folder.getChildFile ("Bob's \"Hall\" \\ IR.wav");
    {
        // A one-sample unit impulse, 64 samples long, written as mono 24-bit at 44.1 kHz. The
        // writer closes when the block ends, so the file is complete before the dialog picks it.
        juce::AudioBuffer<float> impulse (1, 64);
        impulse.clear();
        impulse.setSample (0, 0, 1.0f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (irFile), 44100.0, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (impulse, 0, impulse.getNumSamples());
    }

    // Lists the top-level desktop components that are file dialogs; call it on the message thread,
    // as waitUntil does.
    const auto openDialogs = []
    {
        juce::Array<juce::FileChooserDialogBox*> dialogs;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
                dialogs.add (dialog);
        return dialogs;
    };

    const auto mark = StderrTap::get().mark();
    EXPECT_EQ (fixture.callNative ("showLoadIRDialog"), juce::var (true));
    ASSERT_TRUE (waitUntil ([&] { return openDialogs().size() == 1; }));

    // A second call replaces the first dialog: one stays open.
    EXPECT_EQ (fixture.callNative ("showLoadIRDialog"), juce::var (true));
    // The result is not checked here; the two expectations below report any difference.
    waitUntil ([&] { return openDialogs().size() == 1
                            && countLinesStartingWith (StderrTap::get().linesSince (mark), "showLoadIRDialog called") == 2; });
    EXPECT_EQ (onMessageThread ([&] { return openDialogs().size(); }), 1);
    EXPECT_EQ (countLinesStartingWith (StderrTap::get().linesSince (mark), "showLoadIRDialog called"), 2);

    // Picks the file inside the dialog on the message thread. It returns an empty string on
    // success or the reason it could not.
    const auto chose = onMessageThread ([&]
    {
        auto* dialog = openDialogs().getFirst();
        if (dialog == nullptr || dialog->getName() != "Load Impulse Response")
            return juce::String ("no dialog named Load Impulse Response");

        juce::FileBrowserComponent* browser = nullptr;
        juce::TextButton* openButton = nullptr;
        std::function<void (juce::Component&)> find = [&] (juce::Component& c)
        {
            if (auto* b = dynamic_cast<juce::FileBrowserComponent*> (&c)) browser = b;
            if (auto* t = dynamic_cast<juce::TextButton*> (&c); t != nullptr && t->getButtonText() == "Open") openButton = t;
            for (auto* child : c.getChildren()) find (*child);
        };
        find (*dialog);

        if (browser == nullptr || openButton == nullptr)
            return juce::String ("no file browser or Open button");

        // The dialog must open in the documents folder.
        if (browser->getRoot() != juce::File::getSpecialLocation (juce::File::userDocumentsDirectory))
            return "starts in " + browser->getRoot().getFullPathName();

        // The root is set before the file name, so the name is chosen inside the folder that holds
        // the file.
        browser->setRoot (folder);
        browser->setFileName (irFile.getFileName());
        openButton->triggerClick();
        return juce::String();
    });
    ASSERT_EQ (chose, juce::String());

    ASSERT_GE (StderrTap::get().waitForLine (mark, [&] (const juce::String& l) { return l == "IR file loaded: " + irFile.getFullPathName(); }), 0);
    EXPECT_TRUE (onMessageThread ([&] { return processor.irLoaded.load() && processor.irFilePath == irFile.getFullPathName(); }));

    // The page got the exact name, apostrophe, quotes and backslash included.
    ASSERT_TRUE (waitUntil ([&] { return true; }));
    juce::var calls;
    // Up to 100 reads, 20 ms apart; the sleep sits in the loop's step so it runs between attempts.
    for (int attempt = 0; attempt < 100 && calls.size() == 0; ++attempt, sleepFor (20ms))
        calls = fixture.read ("window.__pushes.filter((p) => p[0] === 'ir')");
    ASSERT_EQ (calls.size(), 1);
    // The push's arguments are [loaded, file name].
    EXPECT_EQ ((bool) calls[0][1][0], true);
    EXPECT_EQ (calls[0][1][1].toString(), irFile.getFileName());

    EXPECT_EQ (juce::JSON::parse (fixture.callNative ("getIRStatus").toString())["fileName"].toString(), irFile.getFileName());

    // A cancelled dialog changes nothing and tells nobody.
    const auto cancelMark = StderrTap::get().mark();
    EXPECT_EQ (fixture.callNative ("showLoadIRDialog"), juce::var (true));
    ASSERT_TRUE (waitUntil ([&] { return openDialogs().size() == 1; }));
    onMessageThread ([&]
    {
        EditorHarness::clickTextButton (*openDialogs().getFirst(), "Cancel");
    });
    ASSERT_TRUE (waitUntil ([&] { return openDialogs().isEmpty(); }));
    // The 300 ms pause gives a late load message time to show before the count is checked.
    sleepFor (300ms);
    EXPECT_EQ (countLinesStartingWith (StderrTap::get().linesSince (cancelMark), "IR file loaded: "), 0);
    // Still only the push from the earlier load.
    EXPECT_EQ ((int) fixture.read ("window.__pushes.filter((p) => p[0] === 'ir').length"), 1);
    EXPECT_TRUE (onMessageThread ([&] { return processor.irFilePath == irFile.getFullPathName(); }));

    // An editor closed while its dialog is open takes the dialog with it.
    EXPECT_EQ (fixture.callNative ("showLoadIRDialog"), juce::var (true));
    ASSERT_TRUE (waitUntil ([&] { return openDialogs().size() == 1; }));
    // Destroying the fixture while a dialog is open must close that dialog as well.
    fixture.destroy();
    EXPECT_TRUE (onMessageThread ([&] { return openDialogs().isEmpty(); }));
}

TEST (EditorInWindowTest, TimerPushesMetersSpectrumVoltagesAndAutogainIntoThePage)
{
    EditorWindow fixture;
    ASSERT_TRUE (fixture.waitForPage());
    auto& processor = fixture.processor();

    // Each value is exact in binary and prints without rounding, so the JSON text can be compared
    // as a string.
    processor.inputRmsDb = -12.5f;
    processor.outputRmsDb = -3.25f;
    processor.inputPeakDb = -0.125f;
    processor.outputPeakDb = -60.0f;
    processor.acVoltage = 230;
    processor.plateVoltage = 455;
    processor.biasCurrent = 37;
    processor.autogainStatus = 2;
    // Gives the bands -60, -58.5, -57 and so on, each a multiple of 1.5 and exact in a double.
    for (size_t band = 0; band < processor.spectrumBands.size(); ++band)
        processor.spectrumBands[band] = -60.0f + 1.5f * (float) band;

    // The analyser is switched off before the recorders go in, so the first batch of pushes must
    // hold no spectrum.
    onMessageThread ([&] { processor.parameters.getParameter ("spectrum_viz")->setValueNotifyingHost (0.0f); });
    fixture.run (pushRecorders);
    sleepFor (700ms);  // ticks that must send no spectrum
    // The result is not checked here; the assert on the size below catches a short batch.
    fixture.waitForTrue ("window.__pushes.length > 12");

    const auto withoutSpectrum = fixture.read ("window.__pushes");
    onMessageThread ([&] { processor.parameters.getParameter ("spectrum_viz")->setValueNotifyingHost (1.0f); });
    fixture.waitForTrue ("window.__pushes.filter((p) => p[0] === 'meters').length > 15"
                         " && window.__pushes.filter((p) => p[0] === 'spectrum').length > 3");
    const auto all = fixture.read ("window.__pushes");

    ASSERT_GT (withoutSpectrum.size(), 12);
    for (int i = 0; i < withoutSpectrum.size(); ++i)
        ASSERT_NE (withoutSpectrum[i][0].toString(), "spectrum") << "a spectrum push while the analyser is off";

    // metersSinceVoltages stays -1 until the first voltages push, so the meters seen before it are
    // not counted.
    int meters = 0, spectra = 0, metersSinceVoltages = -1;
    for (int i = 0; i < all.size(); ++i)
    {
        const auto kind = all[i][0].toString();
        const auto& arguments = all[i][1];

        if (kind == "meters")
        {
            ++meters;
            if (metersSinceVoltages >= 0)
                ++metersSinceVoltages;
            EXPECT_EQ (juce::JSON::toString (arguments, true), "[-12.5, -3.25, -0.125, -60]");
        }
        else if (kind == "spectrum")
        {
            ++spectra;
            // The spectrum push carries one array of 31 bands.
            ASSERT_EQ (arguments[0].size(), 31);
            for (int band = 0; band < 31; ++band)
                EXPECT_EQ ((double) arguments[0][band], -60.0 + 1.5 * band);
        }
        else if (kind == "voltages")
        {
            EXPECT_EQ (juce::JSON::toString (arguments, true), "[230, 455, 37]");
            ASSERT_LT (i + 1, all.size());
            EXPECT_EQ (all[i + 1][0].toString(), "autogain") << "the autogain status follows the voltages";
            EXPECT_EQ (juce::JSON::toString (all[i + 1][1], true), "[2]");

            // Voltages go out on every third tick, each tick sending its meters first.
            if (metersSinceVoltages >= 0)
            {
                // For example, tick 3 sends meters then voltages; ticks 4, 5 and 6 send three
                // meters before the next voltages.
                EXPECT_EQ (metersSinceVoltages, 3);
            }
            metersSinceVoltages = 0;
        }
    }

    EXPECT_GT (meters, 15);
    EXPECT_GT (spectra, 3);
}

TEST (EditorInWindowTest, FallbackRevealsAtTheFifteenthTickWhenThePageNeverAsks)
{
    // The log's earlier content is kept so that only the text this editor adds is compared.
    const auto logBefore = logFileBytes();

    // The web view is sent away from the page at once, so nothing calls hideLoadingOverlay.
    EditorWindow fixture ([] (EditorWindow& w) { w.webView().goToURL ("about:blank"); });

    // Fifteen 33 ms ticks cannot have passed yet.
    const auto checkedAt = juce::Time::getMillisecondCounterHiRes();
    const auto stillLoading = onMessageThread ([&] { return ! fixture.isRevealed() && editorPaintsTheSplash (fixture.editor()); });
    // The splash is only required if fewer than 14 ticks (462 ms) have passed, so a slow start
    // cannot fail the test.
    if (checkedAt - fixture.constructedAtMs() < 14 * 33)
    {
        EXPECT_TRUE (stillLoading);
    }

    ASSERT_TRUE (waitUntil ([&] { return fixture.isRevealed(); }, 10s));
    EXPECT_FALSE (onMessageThread ([&] { return editorPaintsTheSplash (fixture.editor()); }));

    sleepFor (700ms);  // later ticks must not reveal again
    const auto lines = StderrTap::get().linesSince (fixture.stderrMark());
    const auto fallbackLines = linesStartingWith (lines, { "TIMING: Splash complete (timer fallback) - TOTAL LOAD: " });
    ASSERT_EQ (fallbackLines.size(), 1);
    EXPECT_EQ (countLinesStartingWith (lines, "TIMING: hideLoadingOverlay called"), 0);

    // The number is kept as text so it can be compared verbatim with the log line.
    const auto totalLoad = fallbackLines[0].fromFirstOccurrenceOf ("TOTAL LOAD: ", false, false).upToFirstOccurrenceOf ("ms", false, false);
    EXPECT_TRUE (fullMatch (fallbackLines[0], R"(TIMING: Splash complete \(timer fallback\) - TOTAL LOAD: \d+(\.\d+)?ms)")) << fallbackLines[0];

    // The timer starts at the end of construction, so the reveal comes some fifteen 33 ms ticks
    // later. Wall-clock time cannot resolve a single tick here, but it shows an early reveal.
    const auto constructorTotal = linesStartingWith (lines, { "TIMING: Constructor total: " });
    ASSERT_EQ (constructorTotal.size(), 1);
    // Subtracting the constructor total leaves the time from the end of construction to the
    // reveal. 13 * 33 = 429 ms allows two ticks of slack under the fifteen expected.
    const auto sinceTimerStart = totalLoad.getDoubleValue() - numberAfter (constructorTotal[0], "total: ");
    EXPECT_GE (sinceTimerStart, 13 * 33) << "revealed well before the fifteenth tick";

    const auto logAdded = logFileBytes().substring (logBefore.length());
    EXPECT_TRUE (logAdded.endsWith ("\r\n>>> TOTAL LOAD (timer fallback): " + totalLoad + "ms <<<\r\n")) << logAdded;
    // The first and last positions are equal, so the fallback line was written once.
    EXPECT_EQ (logAdded.indexOf ("TOTAL LOAD (timer fallback)"), logAdded.lastIndexOf ("TOTAL LOAD (timer fallback)"));
}

TEST (EditorInWindowTest, HideLoadingOverlayRevealsTheWebView)
{
    EditorWindow fixture;
    ASSERT_TRUE (fixture.waitForPage());
    ASSERT_TRUE (waitUntil ([&] { return fixture.isRevealed(); }));

    // The page's own call: if it came before the fallback, the fallback never fires.
    const auto& tap = StderrTap::get();
    // The index is absolute, counted from the start of all captured lines.
    const auto pageCall = tap.waitForLine (fixture.stderrMark(), [] (const juce::String& l) { return l.startsWith ("TIMING: hideLoadingOverlay called - TOTAL LOAD: "); });
    ASSERT_GE (pageCall, 0) << "the page did not ask for the reveal";
    sleepFor (700ms);
    const auto lines = tap.linesSince (fixture.stderrMark());
    int fallback = -1;
    for (int i = 0; i < lines.size() && fallback < 0; ++i)
        if (lines[i].startsWith ("TIMING: Splash complete (timer fallback)"))
            fallback = i;
    // fallback counts from the fixture's mark while pageCall is absolute, so the mark is
    // subtracted before comparing.
    EXPECT_TRUE (fallback < 0 || fallback < pageCall - fixture.stderrMark()) << "the fallback fired after the page had asked for the reveal";

    // Called again with the web view hidden, it shows it again and writes its lines anew.
    onMessageThread ([&] { fixture.webView().setBounds (0, 0, 0, 0); });
    ASSERT_FALSE (onMessageThread ([&] { return fixture.isRevealed(); }));

    const auto logBefore = logFileBytes();
    const auto mark = tap.mark();
    EXPECT_EQ (fixture.callNative ("hideLoadingOverlay"), juce::var (true));
    // Checked once without polling, so the reveal must already be done when the native call's
    // reply reaches the test.
    EXPECT_TRUE (onMessageThread ([&] { return fixture.isRevealed(); }));
    EXPECT_FALSE (onMessageThread ([&] { return editorPaintsTheSplash (fixture.editor()); }));

    const auto line = tap.waitForLine (mark, [] (const juce::String& l) { return l.startsWith ("TIMING: hideLoadingOverlay called - TOTAL LOAD: "); });
    ASSERT_GE (line, 0);
    // linesSince(line) starts at the matched line itself.
    const auto text = tap.linesSince (line)[0];
    const auto totalLoad = text.fromFirstOccurrenceOf ("TOTAL LOAD: ", false, false).upToFirstOccurrenceOf ("ms", false, false);
    EXPECT_TRUE (fullMatch (text, R"(TIMING: hideLoadingOverlay called - TOTAL LOAD: \d+(\.\d+)?ms)")) << text;
    // A repeated reveal appends only its JS-ready line to the log, with the same number as the
    // stderr line.
    EXPECT_EQ (logFileBytes().substring (logBefore.length()), ">>> TOTAL LOAD (JS ready): " + totalLoad + "ms <<<\r\n");

    // From the reveal on, the web view follows the editor's size.
    onMessageThread ([&] { fixture.editor().setSize (600, 717); });
    // The web view must fill the new editor size at once.
    EXPECT_EQ (onMessageThread ([&] { return fixture.webView().getBounds(); }), juce::Rectangle<int> (0, 0, 600, 717));
}

TEST (EditorInWindowTest, ClosingTheEditorRestoresJucesLookAndEndsTheWebView)
{
    EditorWindow fixture;
    ASSERT_TRUE (fixture.waitForPage());

    // The function is passed directly, so the check runs on the message thread.
    EXPECT_TRUE (onMessageThread (isOurLookTheDefault));
    // Exactly one web-view child is running for this editor.
    EXPECT_EQ (runningWebViewChildren().size(), 1);

    fixture.destroy();

    EXPECT_FALSE (onMessageThread (isOurLookTheDefault));
    // After destroy, no child may still run, apart from zombies that have not been reaped yet.
    EXPECT_TRUE (runningWebViewChildren().isEmpty()) << "a web-view child outlived its editor";
}
