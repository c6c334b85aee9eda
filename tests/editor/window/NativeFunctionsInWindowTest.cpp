/*
 * Tests, run against a live editor window and its web page, that the page's native functions reach
 * the processor and that their replies reach the page intact. Each test builds an EditorWindow
 * fixture and waits for the page. It then calls native functions or runs script in the page. It
 * checks the results by reading the processor on the message thread, by polling page variables,
 * and by waiting for stderr lines after a StderrTap mark. File dialogs are JUCE
 * FileChooserDialogBox components, found on the desktop and driven by chooseInDialog.
 * parsedInThePage is used where a reply must be parsed by the page's own JSON.parse.
 */
#include "EditorHarness.h"
#include "WindowSizeFile.h"

#include <BinaryData.h>

using namespace EditorHarness;

namespace
{
    /** Replaces the page's preset functions with recorders that keep every call in order. */
    const char* const presetRecorders =
        "window.__presetCalls = [];"
        "window.onPresetSaved = (...a) => window.__presetCalls.push(['saved', a]);"
        "window.onUserPresetLoaded = (...a) => window.__presetCalls.push(['userLoaded', a]);"
        "window.onPresetLoaded = (...a) => window.__presetCalls.push(['loaded', a]);";

    // Only top-level desktop components are checked, so a chooser box nested inside another
    // component would not be counted.
    juce::Array<juce::FileChooserDialogBox*> openDialogs()
    {
        juce::Array<juce::FileChooserDialogBox*> dialogs;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
                dialogs.add (dialog);
        return dialogs;
    }

    /** In the one open dialog: checks its title and folder, types the name and presses the button.
        Returns an empty text, or what went wrong. */
    juce::String chooseInDialog (const juce::String& title, const juce::File& expectedFolder,
                                 const juce::String& fileName, const juce::String& buttonText)
    {
        // Runs on the message thread because it inspects and clicks components. The text it
        // returns lets ASSERT_EQ print the reason for a failure.
        return onMessageThread ([&]
        {
            const auto dialogs = openDialogs();
            // Requiring exactly one dialog with this title catches a dialog left open from an
            // earlier step as well as a wrong dialog.
            if (dialogs.size() != 1 || dialogs[0]->getName() != title)
                return juce::String ("not exactly one dialog named ") + title;

            juce::FileBrowserComponent* browser = nullptr;
            juce::TextButton* button = nullptr;
            // Walks the whole dialog tree depth first. If several components match, the last one
            // visited is kept. It is a std::function so the lambda can call itself.
            std::function<void (juce::Component&)> find = [&] (juce::Component& c)
            {
                if (auto* b = dynamic_cast<juce::FileBrowserComponent*> (&c)) browser = b;
                if (auto* t = dynamic_cast<juce::TextButton*> (&c); t != nullptr && t->getButtonText() == buttonText) button = t;
                for (auto* child : c.getChildren()) find (*child);
            };
            find (*dialogs[0]);

            if (browser == nullptr || button == nullptr)
                return juce::String ("no file browser or no button ") + buttonText;

            // getRoot is the folder the browser shows, so this checks which folder the dialog
            // opened in.
            if (browser->getRoot() != expectedFolder)
                return "starts in " + browser->getRoot().getFullPathName();

            // Acts like typing a name and pressing the button. The dialog's own callback then does
            // the work, so callers wait for stderr lines afterwards.
            browser->setFileName (fileName);
            button->triggerClick();
            return juce::String();
        });
    }

    /** Calls a native function from the page and parses its reply there with the page's own JSON.parse. */
    juce::var parsedInThePage (const EditorWindow& fixture, const juce::String& name, const juce::String& argumentsJs)
    {
        // Each call gets its own page variable, such as window.__parsed0 and then
        // window.__parsed1, so a late reply to an earlier call is never read as this one's.
        static int nextProbe = 0;
        const auto probe = "window.__parsed" + juce::String (nextProbe++);

        // A rejected promise still sets the probe, to a string starting with "error: ", so polling
        // ends either way.
        fixture.run ("import('./js/juce/index.js')"
                     "  .then((b) => b.getNativeFunction(" + juce::JSON::toString (name) + ")(" + argumentsJs + "))"
                     "  .then((text) => { " + probe + " = { value: JSON.parse(text) }; },"
                     "        (error) => { " + probe + " = { value: 'error: ' + String(error) }; });");

        // At most 250 polls, 20 ms apart, which is about five seconds. Wrapping the reply in an
        // object with a value field lets a reply of null or false still count as arrived.
        for (int attempt = 0; attempt < 250; ++attempt, sleepFor (20ms))
        {
            const auto answer = fixture.read (probe + " || null");
            if (answer.isObject())
                return answer["value"];
        }

        // Returns a void var so later expectations fail instead of the test crashing.
        ADD_FAILURE() << name << " gave no reply";
        return {};
    }
}

//==============================================================================
TEST (NativeFunctionsInWindowTest, RoutingFromThePageReachesTheProcessor)
{
    EditorWindow fixture;
    ASSERT_TRUE (fixture.waitForPage());
    auto& processor = fixture.processor();

    // The mark is taken before the call, so waitForLine only looks at lines printed after it.
    const auto mark = StderrTap::get().mark();
    EXPECT_EQ (fixture.callNative ("setRouting", "2, 5, true"), juce::var (true));

    EXPECT_GE (StderrTap::get().waitForLine (mark, [] (const juce::String& l) { return l == "ROUTING: CONNECTED 2 -> 5 (activeCount=1)"; }), 0);
    // countEnabledCells must agree with activeCount, so exactly one cell of the matrix is on.
    EXPECT_TRUE (onMessageThread ([&] { return processor.routingMatrix[2][5].load() && processor.activeCount.load() == 1
                                               && processor.countEnabledCells() == 1; }));
    // getRoutingState replies with JSON text listing the enabled pairs, which is compared as a
    // string.
    EXPECT_EQ (fixture.callNative ("getRoutingState"), juce::var ("[[2,5]]"));

    // The page's CABINET jack for the guitar cable, then a factory preset that replaces the cables.
    EXPECT_EQ (fixture.callNative ("setInputDest", "11"), juce::var (true));
    // The native log reports 10 for the 11 sent by the page, and the test requires that exact
    // line.
    EXPECT_GE (StderrTap::get().waitForLine (mark, [] (const juce::String& l) { return l == "  Set input_dest index to 10"; }), 0);

    // Factory preset 4 replaces the 2 -> 5 cable: the hints reset the input destination to 0 and
    // close both panels, and routing becomes 9 -> 5 alone with no feedback.
    const auto hints = parsedInThePage (fixture, "loadPreset", "4");
    EXPECT_EQ (juce::JSON::toString (hints, true), "{\"expandCircuitPanel\": false, \"expandPatchbayPanel\": false, \"inputDest\": 0}");
    EXPECT_EQ (fixture.callNative ("getRoutingState"), juce::var ("[[9,5]]"));
    EXPECT_TRUE (onMessageThread ([&] { return processor.activeCount.load() == 1 && ! processor.hasFeedback.load(); }));
}

TEST (NativeFunctionsInWindowTest, PresetDialogsAndTheMenuCarryExactNamesIntoThePage)
{
    // When a platform dialog is available, no FileChooserDialogBox would appear for openDialogs to
    // find.
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a native file dialog (zenity or kdialog) cannot be driven from here";

    EditorWindow fixture;
    ASSERT_TRUE (fixture.waitForPage());
    auto& processor = fixture.processor();
    // The recorders go in before any dialog opens, so every preset callback into the page is
    // recorded in order.
    fixture.run (presetRecorders);

    const auto folder = onMessageThread ([&] { return processor.getUserPresetsFolder(); });
    // The apostrophe, double quotes and backslash test escaping both across the bridge and in file
    // names.
    const juce::String name = "Bob's \"Lead\" \\ mix";

    // The page keeps its panel layout in the file it saves next.
    EXPECT_EQ (fixture.callNative ("setPanelState", "false, false, true"), juce::var (true));
    // This cable is checked again after the load, when it can only have come from the saved file.
    EXPECT_EQ (fixture.callNative ("setRouting", "9, 5, true"), juce::var (true));

    // Save: the chosen name's last extension gives way to the preset extension.
    const auto mark = StderrTap::get().mark();
    EXPECT_EQ (fixture.callNative ("showSavePresetDialog"), juce::var (true));
    ASSERT_TRUE (waitUntil ([&] { return openDialogs().size() == 1; }));
    // Typing "…mix.old" must produce "…mix.VBpreset". Only the last extension is replaced, and no
    // .old file may be created.
    ASSERT_EQ (chooseInDialog ("Save Preset", folder, name + ".old", "Save"), juce::String());

    const auto saved = folder.getChildFile (name + ".VBpreset");
    ASSERT_GE (StderrTap::get().waitForLine (mark, [&] (const juce::String& l) { return l == "User preset saved: " + saved.getFullPathName(); }), 0);
    EXPECT_TRUE (saved.existsAsFile());
    EXPECT_FALSE (folder.getChildFile (name + ".old").exists());

    juce::var calls;
    // Polls up to 100 times, 20 ms apart, until the page has recorded onPresetSaved.
    // calls[0][1][0] is its first argument.
    for (int attempt = 0; attempt < 100 && calls.size() < 1; ++attempt, sleepFor (20ms))
        calls = fixture.read ("window.__presetCalls");
    ASSERT_EQ (calls.size(), 1);
    EXPECT_EQ (calls[0][0].toString(), "saved");
    EXPECT_EQ (calls[0][1][0].toString(), name);

    // Load through the dialog: the page gets the hints as an object with the exact name.
    onMessageThread ([&] { processor.clearRoutingMatrix(); });
    // The matrix was just cleared, so the 9 -> 5 expected later proves the load restored it.
    EXPECT_EQ (fixture.callNative ("showLoadPresetDialog"), juce::var (true));
    ASSERT_TRUE (waitUntil ([&] { return openDialogs().size() == 1; }));
    ASSERT_EQ (chooseInDialog ("Load Preset", folder, saved.getFileName(), "Open"), juce::String());

    ASSERT_GE (StderrTap::get().waitForLine (mark, [&] (const juce::String& l) { return l == "User preset loaded: " + saved.getFullPathName(); }), 0);
    const auto dialogLines = StderrTap::get().linesSince (mark);
    // The save dialog's log line must come before the save confirmation.
    EXPECT_LT (dialogLines.indexOf ("showSavePresetDialog called"), dialogLines.indexOf ("User preset saved: " + saved.getFullPathName()));
    EXPECT_GE (dialogLines.indexOf ("showSavePresetDialog called"), 0);
    EXPECT_GE (dialogLines.indexOf ("showLoadPresetDialog called"), 0);
    for (int attempt = 0; attempt < 100 && calls.size() < 2; ++attempt, sleepFor (20ms))
        calls = fixture.read ("window.__presetCalls");
    ASSERT_EQ (calls.size(), 2);
    EXPECT_EQ (calls[1][0].toString(), "userLoaded");
    // The first argument to onUserPresetLoaded is a hints object carrying the exact name and the
    // panel flags saved with the file.
    const auto loaded = calls[1][1][0];
    EXPECT_EQ (loaded["presetName"].toString(), name);
    EXPECT_EQ ((bool) loaded["expandCircuitPanel"], true);
    EXPECT_EQ ((bool) loaded["expandPatchbayPanel"], true);
    EXPECT_EQ (fixture.callNative ("getRoutingState"), juce::var ("[[9,5]]"));

    // The menu: a name with a line break beside it; the list and the hints parse in the page.
    const juce::String brokenLine = "two\nlines";
    // Saved directly rather than through a dialog, so that a name containing a newline sits in the
    // folder.
    ASSERT_TRUE (onMessageThread ([&] { return processor.saveUserPreset (folder.getChildFile (brokenLine + ".VBpreset")); }));

    const auto list = parsedInThePage (fixture, "listUserPresets", {});
    ASSERT_TRUE (list.isArray()) << list.toString();
    juce::StringArray listed;
    for (const auto& item : *list.getArray())
        listed.add (item.toString());
    // The list must hold exactly these two names, in this order.
    EXPECT_EQ (listed.joinIntoString ("|"), juce::StringArray (name, brokenLine).joinIntoString ("|"));

    for (const auto& menuName : { name, brokenLine })
    {
        // Each listed name must load by name and come back unchanged as presetName.
        const auto hints = parsedInThePage (fixture, "loadUserPresetByName", juce::JSON::toString (menuName));
        EXPECT_EQ (hints["presetName"].toString(), menuName);
    }

    // The path is built by a JS expression in the page. An empty object means no hints came back,
    // so nothing was loaded.
    const auto outAndBack = parsedInThePage (fixture, "loadUserPresetByName", "'../Presets/' + " + juce::JSON::toString (brokenLine));
    EXPECT_EQ (juce::JSON::toString (outAndBack, true), "{}") << "a path out of the folder and back must not load";

    // A cancelled dialog tells nobody; any dialog takes the one slot, the impulse-response one included.
    const auto cancelMark = StderrTap::get().mark();
    EXPECT_EQ (fixture.callNative ("showSavePresetDialog"), juce::var (true));
    ASSERT_TRUE (waitUntil ([&] { return openDialogs().size() == 1; }));
    // The impulse-response dialog opens while the save dialog is still open. Afterwards only the
    // impulse-response dialog may remain.
    EXPECT_EQ (fixture.callNative ("showLoadIRDialog"), juce::var (true));
    // The result is not checked here. The two expectations below report any failure with the
    // actual values.
    waitUntil ([] { return openDialogs().size() == 1 && openDialogs().getFirst()->getName() == "Load Impulse Response"; });
    EXPECT_EQ (onMessageThread ([] { return openDialogs().size(); }), 1);
    EXPECT_EQ (onMessageThread ([] { return openDialogs().getFirst()->getName(); }), juce::String ("Load Impulse Response"));

    onMessageThread ([&]
    {
        EditorHarness::clickTextButton (*openDialogs().getFirst(), "Cancel");
    });
    ASSERT_TRUE (waitUntil ([&] { return openDialogs().isEmpty(); }));
    // Gives a late callback from the cancel time to log a line or reach the page before checking
    // that none did.
    sleepFor (300ms);

    const auto after = StderrTap::get().linesSince (cancelMark);
    for (const auto& line : after)
        EXPECT_FALSE (line.startsWith ("User preset") || line.startsWith ("IR file loaded")) << line;
    // Still only the save and the load recorded earlier.
    EXPECT_EQ (fixture.read ("window.__presetCalls.length"), juce::var (2));
}

TEST (NativeFunctionsInWindowTest, WindowOpensAtItsSavedSizeAndFollowsThePage)
{
    const auto sizeFile = WindowSizeFile::getFile();
    ASSERT_TRUE (sizeFile.getParentDirectory().createDirectory());
    // Written before the fixture is built, because the editor reads the saved size when it is
    // constructed.
    ASSERT_TRUE (sizeFile.replaceWithText ("1000x700", false, false, nullptr));

    juce::Rectangle<int> atConstruction;
    // The callback records the editor's bounds during construction, before the page can resize it.
    EditorWindow fixture ([&] (EditorWindow& w) { atConstruction = w.editor().getBounds(); });
    EXPECT_EQ (atConstruction, juce::Rectangle<int> (0, 0, 1000, 700));
    ASSERT_TRUE (fixture.waitForPage());

    // The page sends its own natural size once at its start (604 x 722: 585 x 700 at this
    // height); wait for that before asking for other sizes.
    ASSERT_GE (StderrTap::get().waitForLine (fixture.stderrMark(), [] (const juce::String& l)
                                             { return l.startsWith ("WEBVIEW_TIMING: Layout stable"); }, 20s), 0);
    EXPECT_EQ (onMessageThread ([&] { return fixture.editor().getLocalBounds(); }), juce::Rectangle<int> (0, 0, 585, 700));

    // A wider page (a panel opened): the same scale, so the window grows by the page's growth.
    EXPECT_EQ (fixture.callNative ("requestWindowResize", "963, 722, 0"), juce::var (true));
    EXPECT_EQ (onMessageThread ([&] { return fixture.editor().getLocalBounds(); }), juce::Rectangle<int> (0, 0, 933, 700));
    EXPECT_EQ (sizeFile.loadFileAsString(), "933x700");

    EXPECT_EQ (fixture.callNative ("finalizeResize"), juce::var (true));

    // getWindowSize replies with JSON text holding the editor, top-level window and peer sizes.
    // Each is compared with the real bounds read on the message thread.
    const auto reported = juce::JSON::parse (fixture.callNative ("getWindowSize").toString());
    const auto window = onMessageThread ([&] { return fixture.window().getBounds(); });
    const auto peer = onMessageThread ([&] { return fixture.window().getPeer()->getBounds(); });
    EXPECT_EQ ((int) reported["width"], 933);
    EXPECT_EQ ((int) reported["height"], 700);
    EXPECT_EQ ((int) reported["topW"], window.getWidth());
    EXPECT_EQ ((int) reported["topH"], window.getHeight());
    EXPECT_EQ ((int) reported["peerW"], peer.getWidth());
    EXPECT_EQ ((int) reported["peerH"], peer.getHeight());
    EXPECT_GT (window.getHeight(), 700) << "the window holds the editor under its title bar";

    // The size file is removed after the window is gone, so later tests do not open at 933 × 700.
    fixture.destroy();
    sizeFile.deleteFile();
}

TEST (NativeFunctionsInWindowTest, TextAboveAsciiCrossesTheBridgeWholeBothWays)
{
    EditorWindow fixture;
    ASSERT_TRUE (fixture.waitForPage());
    auto& processor = fixture.processor();

    // Holds a two-byte character and a four-byte one, so the four-byte one becomes a surrogate
    // pair on the JavaScript side.
    const auto presetName = juce::String::fromUTF8 ("Gr\xc3\xbc" "nback \xf0\x9f\x8e\xb8");  // "Grünback 🎸"
    const auto irName = juce::String::fromUTF8 ("Gr\xc3\xbc" "nback.wav");
    const auto folder = onMessageThread ([&] { return processor.getUserPresetsFolder(); });
    const auto presetFile = folder.getChildFile (presetName + ".VBpreset");
    ASSERT_TRUE (onMessageThread ([&] { return processor.saveUserPreset (presetFile); }));

    // Native to page: the list holds the name as it is.
    const auto names = parsedInThePage (fixture, "listUserPresets", {});
    ASSERT_TRUE (names.isArray());
    EXPECT_TRUE (names.getArray()->contains (presetName)) << juce::JSON::toString (names, true);

    // Page to native and back: the name sent by the page finds its file and returns unchanged.
    const auto hints = parsedInThePage (fixture, "loadUserPresetByName", juce::JSON::toString (presetName));
    EXPECT_EQ (hints["presetName"].toString(), presetName) << juce::JSON::toString (hints, true);

    // A file name with an umlaut in the impulse-response status.
    const auto irFile = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (irName);
    // Writes the embedded WAV under an umlaut name, so that a real impulse response loads from
    // that path.
    ASSERT_TRUE (irFile.replaceWithData (BinaryData::_2_x_12_CABINET_WAV, (size_t) BinaryData::_2_x_12_CABINET_WAVSize));
    onMessageThread ([&] { processor.loadImpulseResponse (irFile); });
    // getIRStatus must report the exact file name and loaded as true.
    const auto status = parsedInThePage (fixture, "getIRStatus", {});
    EXPECT_EQ (status["fileName"].toString(), irName) << juce::JSON::toString (status, true);
    EXPECT_EQ (status["loaded"], juce::var (true));

    // The page's own text reaches the native side whole.
    const auto line = juce::String::fromUTF8 ("[PAGE] \xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xb8");
    const auto mark = StderrTap::get().mark();
    // The argument is the line as a JSON string literal. The native side must print it to stderr
    // as one whole, unchanged line.
    EXPECT_EQ (fixture.callNative ("logTiming", juce::JSON::toString (line)), juce::var (true));
    EXPECT_GE (StderrTap::get().waitForLine (mark, [&] (const juce::String& l) { return l == line; }), 0);

    // Removes both files so later runs and tests start without them.
    irFile.deleteFile();
    presetFile.deleteFile();
}
