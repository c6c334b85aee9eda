/*
 * Drives the native functions that the editor's web page calls, against a real processor, an
 * editor with the same size setup and a shared constrainer. Each test checks the reply, the
 * standard-error lines, the processor state that changed and the scripts sent back to the page.
 * Every test gets a fresh fixture with a private home folder, so presets and the window-size file
 * start empty. The call helper runs one function by name, captures standard error while it runs
 * and requires its completion to fire exactly once. The tests cover routing and the feedback
 * detection that follows it, factory and user presets with their fade and page callbacks, awkward
 * names that must survive JSON and script quoting, and window sizing, zoom and the saved-size
 * file.
 */
#include <gtest/gtest.h>

#include "EngineHarness.h"
#include "NativeFunctions.h"
#include "TimingLog.h"
#include "WindowSizeFile.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

using namespace EngineHarness;

namespace juce
{
    // gtest looks up PrintTo in the value's own namespace, so these overloads make failed
    // comparisons of JUCE types print readable text instead of raw bytes.
    inline void PrintTo (const StringArray& lines, std::ostream* stream)
    {
        *stream << "[" << lines.joinIntoString ("|").toStdString() << "]";
    }

    // Prints the value as JSON on a single line.
    inline void PrintTo (const var& value, std::ostream* stream)
    {
        *stream << JSON::toString (value, true);
    }

    inline void PrintTo (const Point<int>& point, std::ostream* stream)
    {
        *stream << point.toString();
    }

    inline void PrintTo (const Rectangle<int>& area, std::ostream* stream)
    {
        *stream << area.toString();
    }
}

namespace
{
    /** A home folder of the test's own, so presets and the window-size file start from nothing. */
    class TemporaryHome
    {
    public:
        // Points HOME at a fresh, uniquely named temporary folder and removes XDG_CONFIG_HOME, so
        // paths resolved from the user's home land inside it. The previous values are kept so the
        // destructor can restore them.
        TemporaryHome()
        {
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("voltbloom-native-functions", {}, false);
            folder.createDirectory();

            // getenv returns null for an absent variable, which is remembered as an empty
            // optional.
            if (const auto* home = std::getenv ("HOME"))
                savedHome = juce::String (home);
            if (const auto* config = std::getenv ("XDG_CONFIG_HOME"))
                savedConfigHome = juce::String (config);

            ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
            ::unsetenv ("XDG_CONFIG_HOME");
        }

        ~TemporaryHome()
        {
            // A variable that was absent before is unset again rather than set to an empty string;
            // an absent XDG_CONFIG_HOME simply stays unset.
            if (savedHome) ::setenv ("HOME", savedHome->toRawUTF8(), 1); else ::unsetenv ("HOME");
            if (savedConfigHome) ::setenv ("XDG_CONFIG_HOME", savedConfigHome->toRawUTF8(), 1);
            folder.deleteRecursively();
        }

        juce::File folder;

    private:
        std::optional<juce::String> savedHome, savedConfigHome;
    };

    /** Stands in for the editor: the same start size, limits and constrainer, but no web view. */
    class HostEditor final : public juce::AudioProcessorEditor
    {
    public:
        // Starts at 483 x 578 and allows 242 x 289 up to 1205 x 867, the figures the size tests
        // below rely on.
        HostEditor (juce::AudioProcessor& p, DynamicAspectConstrainer& constrainer) : juce::AudioProcessorEditor (p)
        {
            setSize (483, 578);
            constrainer.setMinimumSize (242, 289);
            constrainer.setMaximumSize (1205, 867);
            setResizable (true, true);
            // Installing the shared constrainer after setResizable means it, and not a default
            // one, governs every resize of this editor.
            setConstrainer (&constrainer);
        }
    };

    /** What one native-function call did. */
    struct Call
    {
        juce::var reply;
        // How many times the completion ran; call() expects exactly one.
        int completions = 0;
        juce::StringArray lines;  // standard-error lines, without their line feeds
    };

    // Splits on line feeds only. The empty token after a final line feed is dropped, so "a\n"
    // gives one line and empty text gives none.
    juce::StringArray linesOf (const juce::String& text)
    {
        auto lines = juce::StringArray::fromTokens (text, "\n", {});
        if (lines.size() > 0 && lines[lines.size() - 1].isEmpty())
            lines.remove (lines.size() - 1);
        return lines;
    }

    /** Records each parameter change with whether the preset fade was already running. */
    class ParameterRecorder final : private juce::AudioProcessorParameter::Listener
    {
    public:
        // Listens to every processor parameter. The destructor removes the listeners, so a
        // recorder can cover just part of a test.
        explicit ParameterRecorder (VoltbloomAudioProcessor& p) : processor (p)
        {
            for (auto* parameter : processor.getParameters())
                parameter->addListener (this);
        }

        ~ParameterRecorder() override
        {
            for (auto* parameter : processor.getParameters())
                parameter->removeListener (this);
        }

        juce::StringArray ids;
        std::vector<bool> fadeWasRunning;

    private:
        // Runs on the thread that set the value, as each value changes, so the fade flag read here
        // shows whether the fade had started before this parameter moved.
        void parameterValueChanged (int index, float) override
        {
            // The index is the parameter's position in getParameters, so its ID can be looked up
            // at once.
            ids.add (dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index])->getParameterID());
            fadeWasRunning.push_back (processor.presetFadeActive.load());
        }

        void parameterGestureChanged (int, bool) override {}

        VoltbloomAudioProcessor& processor;
    };


    class NativeFunctionsTest : public ::testing::Test
    {
    protected:
        // Runs after the members are built, so the maker folder is created inside the temporary
        // home.
        NativeFunctionsTest() { TimingLog::createMakerFolder(); }

        // Looks the function up by name and runs it with a completion that stores the reply and
        // counts its runs. Everything written to standard error meanwhile is captured and split
        // into lines.
        Call call (const juce::String& name, const juce::Array<juce::var>& arguments = {})
        {
            Call result;
            StderrCapture capture;
            functions.find (name) (arguments, [&result] (juce::var reply)
            {
                result.reply = std::move (reply);
                ++result.completions;
            });
            result.lines = linesOf (capture.finish());
            EXPECT_EQ (result.completions, 1) << name << " must complete exactly once";
            return result;
        }

        /** Runs a dialog completion, collecting its lines. */
        juce::StringArray whileCapturing (const std::function<void()>& action)
        {
            StderrCapture capture;
            action();
            return linesOf (capture.finish());
        }

        void plug (const Cells& cables) { EngineHarness::plug (processor, cables); }
        Cells enabledCells() const { return EngineHarness::enabledCells (processor); }

        // Node numbers whose feedbackDestinations flag is set, in ascending order, ready for a
        // direct comparison.
        std::vector<int> feedbackFlags() const
        {
            std::vector<int> flags;
            for (int d = 0; d < VoltbloomAudioProcessor::numNodes; ++d)
                if (processor.feedbackDestinations[(size_t) d].load())
                    flags.push_back (d);
            return flags;
        }

        int choiceIndex (const char* id)
        {
            // The current index of a choice parameter, looked up by ID.
            return dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (id))->getIndex();
        }

        juce::File presetsFolder() const { return processor.getUserPresetsFolder(); }

        // Saves the processor's current state as the name plus the preset extension in the user
        // presets folder, and fails the test if the save fails.
        juce::File writePreset (const juce::String& name)
        {
            const auto file = presetsFolder().getChildFile (name + ".VBpreset");
            EXPECT_TRUE (processor.saveUserPreset (file)) << name;
            return file;
        }

        // "<no file>" marks a missing file so that a failed comparison shows it plainly.
        static juce::String sizeFileText()
        {
            return WindowSizeFile::getFile().existsAsFile() ? WindowSizeFile::getFile().loadFileAsString() : "<no file>";
        }

        // Declared first, so HOME already points at the temporary folder while the members below
        // are built. It is destroyed last, after them.
        TemporaryHome home;
        VoltbloomAudioProcessor processor;
        DynamicAspectConstrainer constrainer;
        // Built from the processor and constrainer declared above it; the members' order is what
        // makes this work.
        HostEditor editor { processor, constrainer };
        std::unique_ptr<juce::FileChooser> fileChooser;
        juce::StringArray scripts;
        // Scripts meant for the page are collected in order instead of being evaluated, so tests
        // can inspect the exact text that would be sent.
        NativeFunctions functions { processor, editor, constrainer, fileChooser,
                                    [this] (const juce::String& script) { scripts.add (script); } };
    };

    //==============================================================================
    /** A JSON text as the page's JSON.parse sees it: no raw control character may stand in it. */
    juce::var parseStrictJson (const juce::String& text)
    {
        // Any character below 0x20 fails the test before parsing, because the page's strict parser
        // would reject it; control characters must arrive escaped.
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p < 0x20)
            {
                ADD_FAILURE() << "raw control character in " << text;
                return {};
            }

        juce::var value;
        const auto result = juce::JSON::parse (text, value);
        EXPECT_TRUE (result.wasOk()) << text << ": " << result.getErrorMessage();
        return value;
    }

    /** The one quoted string literal a page call holds between prefix and suffix, decoded. The
        literal must end exactly where the suffix begins, and hold no raw line terminator. */
    juce::String quotedArgument (const juce::String& script, const juce::String& prefix, const juce::String& suffix)
    {
        // The length check keeps a script shorter than prefix plus suffix, where the two overlap,
        // from producing a negative-length substring.
        if (! script.startsWith (prefix) || ! script.endsWith (suffix) || script.length() < prefix.length() + suffix.length())
        {
            ADD_FAILURE() << script << "\n  is not " << prefix << "..." << suffix;
            return {};
        }

        const auto literal = script.substring (prefix.length(), script.length() - suffix.length());

        // U+2028 and U+2029 also end a line in JavaScript source, so, like control characters,
        // they must appear escaped in the literal.
        for (auto p = literal.getCharPointer(); ! p.isEmpty(); ++p)
            EXPECT_FALSE (*p < 0x20 || *p == 0x2028 || *p == 0x2029) << "raw line break or control character in " << literal;

        auto position = literal.getCharPointer();
        juce::var value;
        // parseQuotedString reads one literal in either quote style and leaves the position just
        // past its closing quote. An empty remainder proves that nothing stands between the
        // literal and the suffix.
        EXPECT_TRUE (juce::JSON::parseQuotedString (position, value).wasOk()) << literal;
        EXPECT_TRUE (position.isEmpty()) << "the string ends early: " << literal;
        return value.toString();
    }

    // The fixed text around the saved preset's name in the script sent after a save.
    const juce::String savedPrefix = "if (typeof window.onPresetSaved === 'function') { window.onPresetSaved(";
    const juce::String savedSuffix = "); }";
    // The load script passes the hints object to onUserPresetLoaded when the page defines it, and
    // otherwise passes the name to onPresetLoaded. Tests rebuild the script around the exact reply
    // text.
    const juce::String loadedPrefix = "if (typeof window.onUserPresetLoaded === 'function') { window.onUserPresetLoaded(";
    const juce::String loadedMiddle = "); } else if (typeof window.onPresetLoaded === 'function') { window.onPresetLoaded(";
    const juce::String loadedSuffix = "); }";

    /** Names that break naively quoted JSON or scripts, and ordinary ones. */
    const char* const awkwardNames[] = {
        "Lead",
        "My \"Best\" Crunch",
        "Bob's Lead",
        "back\\slash",
        "two\nlines",
        "tab\there\r",
        "'); alert(1); ('",
        "\"}); alert(1); ({\"",
        "<script>alert(1)<\\script>",
        "sep\xe2\x80\xa8" "ara\xe2\x80\xa9",
        "Gr\xc3\xbc\xc3\x9f \xe6\x9d\xb1\xe4\xba\xac",
    };
}

//==============================================================================
TEST_F (NativeFunctionsTest, SetRoutingReadsConnectedByTheKindOfValueItHolds)
{
    // An object holding connected: true still does not connect; only the kind of value passed
    // decides.
    auto object = juce::var (new juce::DynamicObject());
    object.getDynamicObject()->setProperty ("connected", true);

    struct Case { const char* label; juce::var value; bool connects; };
    // Booleans count as themselves, strings only when they equal true ignoring case with no
    // trimming, and numbers by whether their truncated value is non-zero. So 0.5 and -0.9
    // disconnect while 1.5 and -1 connect, and void and objects never connect.
    const Case cases[] = {
        { "true", true, true },
        { "false", false, false },
        { "\"TRUE\"", "TRUE", true },
        { "\"True\"", "True", true },
        { "\"true\"", "true", true },
        { "\" true\"", " true", false },
        { "\"yes\"", "yes", false },
        { "\"1\"", "1", false },
        { "0.5", 0.5, false },
        { "1.5", 1.5, true },
        { "-0.9", -0.9, false },
        { "2", 2, true },
        { "-1", -1, true },
        { "0", 0, false },
        { "int64 1", (juce::int64) 1, true },
        { "void", juce::var(), false },
        { "object", object, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Cleared before each case so that the count starts from zero.
        processor.clearRoutingMatrix();

        const auto result = call ("setRouting", { 2, 5, c.value });

        EXPECT_EQ (result.reply, juce::var (true));
        EXPECT_EQ (processor.routingMatrix[2][5].load(), c.connects);
        EXPECT_EQ (processor.activeCount.load(), c.connects ? 1 : 0);
        // Each call logs exactly one line, carrying the count after the change.
        EXPECT_EQ (result.lines, juce::StringArray (c.connects ? "ROUTING: CONNECTED 2 -> 5 (activeCount=1)"
                                                               : "ROUTING: DISCONNECTED 2 -> 5 (activeCount=0)"));
    }
}

TEST_F (NativeFunctionsTest, RepeatedChangesKeepTheCountEqualToTheCablesAndTheCableSounds)
{
    struct Step { int source, destination; bool connect; const char* line; };
    // Plugging a cell that is already plugged, or unplugging an empty one, is logged but leaves
    // the count as it was; after every step the count is compared with the cells actually enabled.
    const Step steps[] = {
        { 2, 5, false, "ROUTING: DISCONNECTED 2 -> 5 (activeCount=0)" },  // unplugging an empty cell
        { 2, 5, true, "ROUTING: CONNECTED 2 -> 5 (activeCount=1)" },
        { 2, 5, true, "ROUTING: CONNECTED 2 -> 5 (activeCount=1)" },       // plugged again: logged, not counted
        { 4, 7, true, "ROUTING: CONNECTED 4 -> 7 (activeCount=2)" },
        { 4, 7, false, "ROUTING: DISCONNECTED 4 -> 7 (activeCount=1)" },
        { 4, 7, false, "ROUTING: DISCONNECTED 4 -> 7 (activeCount=1)" },
    };

    for (const auto& step : steps)
    {
        const auto result = call ("setRouting", { step.source, step.destination, step.connect });
        EXPECT_EQ (result.reply, juce::var (true));
        EXPECT_EQ (result.lines, juce::StringArray (step.line));
        EXPECT_EQ (processor.activeCount.load(), processor.countEnabledCells());
    }

    EXPECT_EQ (enabledCells(), (Cells { { 2, 5 } }));

    // A count that had drifted to 0 would silence the cable: the user must hear it.
    setPlain (processor, "autogain", 0.0f);
    VoltbloomAudioProcessor twin;
    setPlain (twin, "autogain", 0.0f);

    // Each processor renders 512 samples of a 0.3-amplitude sine on channel 0 with its impulse
    // response cleared.
    const auto render = [] (VoltbloomAudioProcessor& p)
    {
        prepare (p);
        p.clearImpulseResponse();
        auto buffer = makeBuffer (p, 512);
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, 0.3f * std::sin (0.05f * (float) i));
        process (p, buffer);
        return buffer;
    };

    const auto patched = render (processor);
    const auto plain = render (twin);

    float difference = 0.0f;
    for (int i = 0; i < 512; ++i)
        difference = std::max (difference, std::abs (patched.getSample (0, i) - plain.getSample (0, i)));
    // A peak sample difference above 0.01 shows that the plugged cable changes the sound.
    EXPECT_GT (difference, 0.01f) << "the plugged cable is not heard";
}

TEST_F (NativeFunctionsTest, SetRoutingNodesOutsideTheMatrixOnlyLog)
{
    // A self-loop at node 4 plus one other cable: two cables and feedback flagged at 4, which the
    // invalid calls below must leave untouched.
    plug ({ { 4, 4 }, { 1, 8 } });

    struct Case { juce::var source, destination; const char* line; };
    // Valid nodes run from 0 to 10. The string "12" and 2.5 are first converted to integers, 2.5
    // truncating to 2, so the line reads 12 -> 2.
    const Case cases[] = {
        { 11, 0, "ROUTING: Invalid nodes: 11 -> 0" },
        { -1, 3, "ROUTING: Invalid nodes: -1 -> 3" },
        { 3, 11, "ROUTING: Invalid nodes: 3 -> 11" },
        { "12", 2.5, "ROUTING: Invalid nodes: 12 -> 2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        const auto before = enabledCells();
        const auto result = call ("setRouting", { c.source, c.destination, true });

        EXPECT_EQ (result.reply, juce::var (true));
        EXPECT_EQ (result.lines, juce::StringArray (c.line));
        EXPECT_EQ (enabledCells(), before);
        EXPECT_EQ (processor.activeCount.load(), 2);
        EXPECT_TRUE (processor.hasFeedback.load());
        EXPECT_EQ (feedbackFlags(), std::vector<int> { 4 });
    }

    // Node numbers are truncated the same way: these name the cable 10 -> 0.
    EXPECT_EQ (call ("setRouting", { 10.9, "-0", 1 }).lines, juce::StringArray ("ROUTING: CONNECTED 10 -> 0 (activeCount=3)"));
    EXPECT_TRUE (processor.routingMatrix[10][0].load());
}

TEST_F (NativeFunctionsTest, DetectionFollowsEveryRoutingChange)
{
    // A cable from node 4 to itself is a loop, and it flags node 4.
    call ("setRouting", { 4, 4, true });
    EXPECT_TRUE (processor.hasFeedback.load());
    EXPECT_EQ (feedbackFlags(), std::vector<int> { 4 });

    call ("setRouting", { 4, 4, false });
    call ("setRouting", { 2, 5, true });
    call ("setRouting", { 5, 2, true });
    call ("setRouting", { 9, 3, true });
    EXPECT_TRUE (processor.hasFeedback.load());
    // With the loop 2 -> 5 -> 2 and the cable 9 -> 3 in place, the flagged destinations are 2 and
    // 3.
    EXPECT_EQ (feedbackFlags(), (std::vector<int> { 2, 3 }));

    call ("setRouting", { 5, 2, false });
    // Removing 5 -> 2 breaks the only loop, and every flag clears, 3's included.
    EXPECT_FALSE (processor.hasFeedback.load());
    EXPECT_TRUE (feedbackFlags().empty());
}

TEST_F (NativeFunctionsTest, MissingArgumentsAnswerAndChangeNothing)
{
    plug ({ { 2, 5 } });
    WindowSizeFile::getFile().deleteFile();
    processor.leftCollapsed = true;
    ParameterRecorder recorder (processor);

    struct Case { const char* name; juce::Array<juce::var> arguments; juce::var reply; };
    // Each call gets fewer arguments than it needs. Those that answer with a boolean answer false,
    // the preset loads answer an empty JSON object, and none of them writes a line.
    const Case cases[] = {
        { "setRouting", { 2, 5 }, false },
        { "setRouting", {}, false },
        { "setInputDest", {}, false },
        { "setPanelState", { false, false }, false },
        { "loadPreset", {}, "{}" },
        { "loadUserPresetByName", {}, "{}" },
        { "requestWindowResize", { 963 }, false },
        { "setZoom", {}, false },
        { "setWindowSize", { 604 }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = call (c.name, c.arguments);
        EXPECT_EQ (result.reply, c.reply);
        EXPECT_TRUE (result.lines.isEmpty()) << result.lines.joinIntoString ("\n");
    }

    // Nothing moved: the cable, the count, the panel flag, the parameters, the fade, the editor
    // bounds, the constrainer's starting ratio and the size file are all as before, and no script
    // was sent.
    EXPECT_EQ (enabledCells(), (Cells { { 2, 5 } }));
    EXPECT_EQ (processor.activeCount.load(), 1);
    EXPECT_TRUE (processor.leftCollapsed);
    EXPECT_TRUE (recorder.ids.isEmpty());
    EXPECT_FALSE (processor.presetFadeActive.load());
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 483, 578));
    EXPECT_EQ (constrainer.getFixedAspectRatio(), 302.0 / 361.0);
    EXPECT_FALSE (WindowSizeFile::getFile().exists());
    EXPECT_TRUE (scripts.isEmpty());
}

TEST_F (NativeFunctionsTest, SetInputDestClampsToNode10AndSetsOnlyOnChange)
{
    ParameterRecorder recorder (processor);

    struct Case { juce::var value; const char* shown; int index; bool changes; };
    // 11 stands for the page's cabinet jack and is stored as node 10, and negative values clamp to
    // 0. Strings, doubles and booleans convert to integers first, 2.7 truncating to 2 and true
    // becoming 1. A value equal to the current one still logs both lines but notifies no listener.
    const Case cases[] = {
        { 11, "11", 10, true },    // the page's CABINET jack is stored as Node10
        { 10, "10", 10, false },
        { -3, "-3", 0, true },
        { -7, "-7", 0, false },
        { "4", "4", 4, true },
        { 2.7, "2", 2, true },
        { true, "1", 1, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        // Cleared for each case so that only this call's notifications are compared.
        recorder.ids.clear();

        const auto result = call ("setInputDest", { c.value });

        EXPECT_EQ (result.reply, juce::var (true));
        EXPECT_EQ (result.lines, juce::StringArray (juce::String ("setInputDest called with destNode: ") + c.shown,
                                                     "  Set input_dest index to " + juce::String (c.index)));
        EXPECT_EQ (choiceIndex ("input_dest"), c.index);
        EXPECT_EQ (recorder.ids, c.changes ? juce::StringArray ("input_dest") : juce::StringArray());
    }
}

TEST_F (NativeFunctionsTest, RoutingStateListsCablesSourceMajor)
{
    // The reply is JSON text of [source, destination] pairs, and an empty matrix gives "[]".
    EXPECT_EQ (call ("getRoutingState").reply, juce::var ("[]"));

    call ("setRouting", { 9, 5, true });
    call ("setRouting", { 2, 7, true });
    // Pairs are ordered by source, then destination, whatever the order of plugging, so 9 -> 5,
    // plugged first, is listed after 2 -> 7. Extra arguments are ignored.
    EXPECT_EQ (call ("getRoutingState", { "ignored" }).reply, juce::var ("[[2,7],[9,5]]"));

    call ("setRouting", { 10, 10, true });
    call ("setRouting", { 0, 0, true });
    EXPECT_EQ (call ("getRoutingState").reply, juce::var ("[[0,0],[2,7],[9,5],[10,10]]"));
}

TEST_F (NativeFunctionsTest, PanelStateReachesTheNextSavedPreset)
{
    // The arguments are read as booleans, so false, the string "true" and 0 leave the left panel
    // open, collapse the centre and leave the right open.
    const auto result = call ("setPanelState", { false, "true", 0 });
    EXPECT_EQ (result.reply, juce::var (true));
    EXPECT_TRUE (result.lines.isEmpty());
    EXPECT_FALSE (processor.leftCollapsed);
    EXPECT_TRUE (processor.centerCollapsed);
    EXPECT_FALSE (processor.rightCollapsed);

    // The saved preset stores the three flags as 0 or 1 attributes of a PanelState child; the
    // save's own lines are not needed here.
    whileCapturing ([&] { functions.saveChosenPreset (presetsFolder().getChildFile ("Layout")); });
    const auto xml = juce::parseXML (presetsFolder().getChildFile ("Layout.VBpreset"));
    ASSERT_NE (xml, nullptr);
    const auto* panels = xml->getChildByName ("PanelState");
    ASSERT_NE (panels, nullptr);
    EXPECT_EQ (panels->getStringAttribute ("leftCollapsed"), "0");
    EXPECT_EQ (panels->getStringAttribute ("centerCollapsed"), "1");
    EXPECT_EQ (panels->getStringAttribute ("rightCollapsed"), "0");
}

//==============================================================================
TEST_F (NativeFunctionsTest, LoadPresetStartsTheFadeThenSetsFifteenParametersInOrder)
{
    // Existing cables, including self-loops on nodes 0 and 10, a different input destination and a
    // locked autogain, all of which the load must replace.
    plug ({ { 0, 0 }, { 3, 8 }, { 10, 10 } });
    setPlain (processor, "autogain", 0.0f);
    setPlain (processor, "input_dest", 3.0f);
    processor.autogainState.store (VoltbloomAudioProcessor::locked);
    ParameterRecorder recorder (processor);

    const auto result = call ("loadPreset", { 4 });

    // The reply carries the panel hints and the preset's input destination as JSON text.
    EXPECT_EQ (result.reply, juce::var ("{\"expandCircuitPanel\":false,\"expandPatchbayPanel\":false,\"inputDest\":0}"));
    EXPECT_EQ (result.lines, juce::StringArray ("loadPreset called with index: 4"));

    const juce::StringArray order { "preamp_gain", "bass", "middle", "treble", "presence", "master_volume", "bias_adjust",
                                    "variac_voltage", "input_dest", "mod_plexi_mid", "mod_beef", "mod_tight_bass",
                                    "mod_gain_boost", "mod_input_warmth", "autogain" };
    // Exactly these fifteen IDs in this order. input_dest is among them because it moves from 3 to
    // the preset's 0.
    EXPECT_EQ (recorder.ids, order);
    // Every change must already see the fade running, so no parameter jumps before the fade
    // begins.
    for (size_t i = 0; i < recorder.fadeWasRunning.size(); ++i)
        EXPECT_TRUE (recorder.fadeWasRunning[i]) << recorder.ids[(int) i] << " moved before the fade started";

    // "Angry": the knobs as stored, the choices by index, autogain on.
    const std::pair<const char*, float> knobs[] = { { "preamp_gain", 0.55f }, { "bass", 0.5f }, { "middle", 0.6f },
                                                    { "treble", 0.55f }, { "presence", 0.5f }, { "master_volume", 0.4f },
                                                    { "bias_adjust", 0.5f } };
    // Knob values are stored normalised and converted into each parameter's own range.
    for (const auto& [id, normalised] : knobs)
    {
        auto* parameter = processor.parameters.getParameter (id);
        EXPECT_FLOAT_EQ (rawValue (processor, id), parameter->convertFrom0to1 (normalised)) << id;
    }
    EXPECT_EQ (choiceIndex ("variac_voltage"), 4);
    EXPECT_EQ (choiceIndex ("input_dest"), 0);
    EXPECT_EQ (choiceIndex ("mod_gain_boost"), 0);
    EXPECT_EQ (rawValue (processor, "autogain"), 1.0f);
    // Loading switches autogain on and moves its state from locked to recalibrate.
    EXPECT_EQ (processor.autogainState.load(), VoltbloomAudioProcessor::recalibrate);

    // The fade ramp handed to the audio side starts at 0.0316 and runs 24000 steps, the length
    // used while no sample rate has been reported.
    FadeRampHandover::Ramp ramp;
    ASSERT_TRUE (processor.presetFadeHandover.take (ramp));
    EXPECT_EQ (ramp.start, 0.0316f);
    EXPECT_EQ (ramp.steps, 24000);  // no rate reported yet

    // All 121 cells copied: the earlier cables are gone, the loop with them.
    EXPECT_EQ (enabledCells(), (Cells { { 9, 5 } }));
    EXPECT_EQ (processor.activeCount.load(), 1);
    EXPECT_FALSE (processor.hasFeedback.load());
    EXPECT_TRUE (feedbackFlags().empty());
}

TEST_F (NativeFunctionsTest, LoadPresetIndexIsTruncatedAndOutOfRangeChangesNothing)
{
    // A record with a warmth other than stock, to see its choice mapping.
    processor.factoryPresets[7].modInputWarmth = 1;

    struct Case { juce::var index; const char* line; int loaded; const char* reply; int inputDestBefore; };
    // 11 and -1 lie outside the factory list and change nothing, yet the reply still carries the
    // default hints. 1.9 truncates to 1 and the string "7" converts to 7. Index 6 is loaded twice,
    // first from input 0 and then from 2, its own input, so the second load notifies one parameter
    // fewer.
    const Case cases[] = {
        { 11, "loadPreset called with index: 11", -1, "{\"expandCircuitPanel\":false,\"expandPatchbayPanel\":false,\"inputDest\":0}", 3 },
        { -1, "loadPreset called with index: -1", -1, "{\"expandCircuitPanel\":false,\"expandPatchbayPanel\":false,\"inputDest\":0}", 3 },
        { 1.9, "loadPreset called with index: 1", 1, "{\"expandCircuitPanel\":false,\"expandPatchbayPanel\":false,\"inputDest\":0}", 3 },
        { 6, "loadPreset called with index: 6", 6, "{\"expandCircuitPanel\":false,\"expandPatchbayPanel\":false,\"inputDest\":2}", 0 },
        { 6, "loadPreset called with index: 6", 6, "{\"expandCircuitPanel\":false,\"expandPatchbayPanel\":false,\"inputDest\":2}", 2 },
        { "7", "loadPreset called with index: 7", 7, "{\"expandCircuitPanel\":false,\"expandPatchbayPanel\":false,\"inputDest\":0}", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        processor.clearRoutingMatrix();
        // Plugged with the loop 2 -> 5 -> 2, so the rejected indexes can be shown to keep flags 2
        // and 3.
        plug ({ { 2, 5 }, { 5, 2 }, { 9, 3 } });
        setPlain (processor, "input_dest", (float) c.inputDestBefore);
        setPlain (processor, "autogain", 0.0f);
        processor.presetFadeActive.store (false);
        processor.autogainState.store (VoltbloomAudioProcessor::idle);
        const auto cablesBefore = enabledCells();
        ParameterRecorder recorder (processor);

        const auto result = call ("loadPreset", { c.index });

        EXPECT_EQ (result.reply, juce::var (c.reply));
        EXPECT_EQ (result.lines, juce::StringArray (c.line));

        if (c.loaded < 0)
        {
            EXPECT_TRUE (recorder.ids.isEmpty());
            EXPECT_FALSE (processor.presetFadeActive.load());
            EXPECT_EQ (processor.autogainState.load(), VoltbloomAudioProcessor::idle);
            EXPECT_EQ (enabledCells(), cablesBefore);
            EXPECT_EQ (feedbackFlags(), (std::vector<int> { 2, 3 }));
            continue;
        }

        // The expected cables are built from the preset's own routing table, walked source by
        // source.
        const auto& preset = processor.factoryPresets[(size_t) c.loaded];
        Cells expectedCells;
        for (int s = 0; s < 11; ++s)
            for (int d = 0; d < 11; ++d)
                if (preset.routing[(size_t) s][(size_t) d])
                    expectedCells.emplace_back (s, d);

        EXPECT_EQ (enabledCells(), expectedCells);
        EXPECT_EQ (processor.activeCount.load(), (int) expectedCells.size());
        EXPECT_FALSE (processor.hasFeedback.load());
        EXPECT_TRUE (feedbackFlags().empty());
        EXPECT_EQ (choiceIndex ("input_dest"), preset.inputDest);
        EXPECT_EQ (recorder.ids.contains ("input_dest"), preset.inputDest != c.inputDestBefore);
        // Fourteen parameters always notify, and the input destination notifies only when it
        // differs, giving 15 or 14.
        EXPECT_EQ (recorder.ids.size(), preset.inputDest != c.inputDestBefore ? 15 : 14);
        EXPECT_EQ (choiceIndex ("variac_voltage"), preset.variacIndex);
        EXPECT_EQ (choiceIndex ("mod_gain_boost"), preset.modGainBoost);
        EXPECT_EQ (choiceIndex ("mod_input_warmth"), preset.modInputWarmth);
        // The switch-like modifiers are checked by which side of 0.5 their raw value lies on.
        EXPECT_EQ (rawValue (processor, "mod_tight_bass") > 0.5f, preset.modTightBass);
        EXPECT_EQ (rawValue (processor, "mod_plexi_mid") > 0.5f, preset.modPlexiMid);
        EXPECT_TRUE (processor.presetFadeActive.load());
        EXPECT_EQ (processor.autogainState.load(), VoltbloomAudioProcessor::recalibrate);
    }
}

//==============================================================================
TEST_F (NativeFunctionsTest, ListingHoldsPresetFilesOnlySortedIgnoringCase)
{
    // An empty presets folder lists as "[]".
    EXPECT_EQ (call ("listUserPresets").reply, juce::var ("[]"));

    writePreset ("b");
    writePreset ("A");
    presetsFolder().getChildFile ("notes.txt").replaceWithText ("not a preset");
    presetsFolder().getChildFile ("sub").createDirectory();
    processor.saveUserPreset (presetsFolder().getChildFile ("sub").getChildFile ("c.VBpreset"));
    // Only direct children that are files with the preset extension count, so the text file, the
    // preset in the subfolder and the directory named like a preset are all left out.
    presetsFolder().getChildFile ("folder.VBpreset").createDirectory();

    const auto result = call ("listUserPresets", { "ignored" });
    // Sorted ignoring case, so A comes before b, and names are listed without their extension.
    EXPECT_EQ (result.reply, juce::var ("[\"A\",\"b\"]"));
    EXPECT_TRUE (result.lines.isEmpty());
}

TEST_F (NativeFunctionsTest, AwkwardNamesRoundTripThroughListingLoadingAndTheDialogs)
{
    // The cable and the open centre panel are saved into every preset, so each load gives both
    // expand hints as true; the load-dialog test below shows a preset saved without cables giving
    // a false patchbay hint.
    plug ({ { 9, 5 } });
    processor.centerCollapsed = false;

    juce::StringArray names;
    for (const auto* name : awkwardNames)
        names.add (juce::String::fromUTF8 (name));

    // Saved through the save dialog's completion.
    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        scripts.clear();
        // Saved through the dialog completion as if the user had typed the name; the completion
        // adds the extension.
        const auto lines = whileCapturing ([&] { functions.saveChosenPreset (presetsFolder().getChildFile (name)); });

        const auto file = presetsFolder().getChildFile (name + ".VBpreset");
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (lines.joinIntoString ("\n"), "User preset saved: " + file.getFullPathName());
        ASSERT_EQ (scripts.size(), 1);
        // The script must carry the name as an escaped literal that decodes back to the exact
        // original.
        EXPECT_EQ (quotedArgument (scripts[0], savedPrefix, savedSuffix), name);
    }

    // Listed: the whole list parses, in the order that ignores case, each name exact.
    auto sorted = names;
    // sort (true) ignores case, matching the listing's order.
    sorted.sort (true);
    // The whole list must parse as strict JSON, which shows every name in it was escaped.
    const auto list = parseStrictJson (call ("listUserPresets").reply.toString());
    ASSERT_TRUE (list.isArray());
    juce::StringArray listed;
    for (const auto& name : *list.getArray())
        listed.add (name.toString());
    EXPECT_EQ (listed, sorted);

    for (const auto& name : names)
    {
        SCOPED_TRACE (name);

        // Loaded by name from the menu: the hints carry the name as sent.
        const auto reply = call ("loadUserPresetByName", { name }).reply.toString();
        const auto hints = parseStrictJson (reply);
        EXPECT_EQ (hints["presetName"].toString(), name);
        EXPECT_TRUE ((bool) hints["expandCircuitPanel"]);
        EXPECT_TRUE ((bool) hints["expandPatchbayPanel"]);
        EXPECT_EQ ((int) hints["inputDest"], 0);

        // Loaded through the load dialog's completion: the same hints, then the quoted name.
        scripts.clear();
        const auto file = presetsFolder().getChildFile (name + ".VBpreset");
        const auto lines = whileCapturing ([&] { functions.loadChosenPreset (file); });
        EXPECT_EQ (lines.joinIntoString ("\n"), "User preset loaded: " + file.getFullPathName());
        ASSERT_EQ (scripts.size(), 1);
        // The expected prefix holds the exact reply text from the by-name load, so both paths must
        // give identical hints; only the quoted name after them is decoded.
        EXPECT_EQ (quotedArgument (scripts[0], loadedPrefix + reply + loadedMiddle, loadedSuffix), name);
    }

    // The ordinary texts are exactly these.
    EXPECT_EQ (call ("loadUserPresetByName", { "Lead" }).reply,
               juce::var ("{\"expandCircuitPanel\":true,\"expandPatchbayPanel\":true,\"inputDest\":0,\"presetName\":\"Lead\"}"));
}

TEST_F (NativeFunctionsTest, LoadingByNameStaysInsideThePresetsFolder)
{
    writePreset ("Lead");
    // Preset files placed beside the folder, in the home folder and in a subfolder, each of which
    // some path-like name below could reach.
    const auto outside = presetsFolder().getParentDirectory().getChildFile ("outside.VBpreset");
    const auto absolute = home.folder.getChildFile ("absolute.VBpreset");
    const auto inSubFolder = presetsFolder().getChildFile ("sub").getChildFile ("nested.VBpreset");
    const auto inHome = home.folder.getChildFile ("homed.VBpreset");
    inSubFolder.getParentDirectory().createDirectory();

    for (const auto& file : { outside, absolute, inSubFolder, inHome })
        ASSERT_TRUE (processor.saveUserPreset (file));

    ParameterRecorder recorder (processor);

    // Upward steps, an absolute path with its nine-character extension dropped, a subfolder path,
    // a home shortcut, a dotted relative path, a missing name, a case variant and the empty name
    // all answer "{}" and log nothing.
    const juce::String names[] = {
        "../outside",
        "../Presets/Lead",
        absolute.getFullPathName().dropLastCharacters (9),
        "sub/nested",
        "~/homed",
        "./Lead",
        "missing",
        "lead",    // names are exact
        "",
    };

    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        const auto result = call ("loadUserPresetByName", { name });
        EXPECT_EQ (result.reply, juce::var ("{}"));
        EXPECT_TRUE (result.lines.isEmpty());
    }

    // No parameter moved and no fade began, so none of those files was applied.
    EXPECT_TRUE (recorder.ids.isEmpty()) << "a preset outside the folder was applied";
    EXPECT_FALSE (processor.presetFadeActive.load());

    // The plain name still loads, which shows the refusals above came from the names and not from
    // a broken setup.
    EXPECT_TRUE (call ("loadUserPresetByName", { "Lead" }).reply.toString().endsWith (",\"presetName\":\"Lead\"}"));
}

TEST_F (NativeFunctionsTest, SaveGivesThePresetExtensionAndReportsTheName)
{
    struct Case { const char* chosen; const char* written; const char* pageName; };
    // A missing extension is added and any other extension replaced, so Clean.txt becomes
    // Clean.VBpreset and My.Crunch.bak keeps its inner dot. The preset extension is recognised
    // ignoring case and kept as typed, and the page is told the name without its extension.
    const Case cases[] = {
        { "Lead", "Lead.VBpreset", "Lead" },
        { "Rhythm.vbpreset", "Rhythm.vbpreset", "Rhythm" },
        { "Clean.txt", "Clean.VBpreset", "Clean" },
        { "Solo.old", "Solo.VBpreset", "Solo" },
        { "My.Crunch.bak", "My.Crunch.VBpreset", "My.Crunch" },
        { "Edge.VBPRESET", "Edge.VBPRESET", "Edge" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen);
        scripts.clear();

        const auto lines = whileCapturing ([&] { functions.saveChosenPreset (presetsFolder().getChildFile (c.chosen)); });

        const auto written = presetsFolder().getChildFile (c.written);
        EXPECT_TRUE (written.existsAsFile());
        EXPECT_EQ (lines, juce::StringArray ("User preset saved: " + written.getFullPathName()));
        EXPECT_EQ (scripts, juce::StringArray ("if (typeof window.onPresetSaved === 'function') { window.onPresetSaved('"
                                               + juce::String (c.pageName) + "'); }"));
    }

    // The replaced extensions never reach the disk.
    EXPECT_FALSE (presetsFolder().getChildFile ("Clean.txt").exists());
    EXPECT_FALSE (presetsFolder().getChildFile ("Solo.old").exists());

    // Cancelled: nothing at all. Not writable: the failure line and no page call.
    scripts.clear();
    // A default, empty File is what a cancelled dialog hands over, and it produces no line and no
    // script.
    EXPECT_TRUE (whileCapturing ([&] { functions.saveChosenPreset ({}); }).isEmpty());
    // A parent folder that does not exist makes the write fail: one failure line, and the page is
    // not told.
    EXPECT_EQ (whileCapturing ([&] { functions.saveChosenPreset (home.folder.getChildFile ("missing/folder/Lead")); }),
               juce::StringArray ("Failed to save user preset"));
    EXPECT_TRUE (scripts.isEmpty());
}

TEST_F (NativeFunctionsTest, LoadDialogCompletionTellsThePageAlsoForAFileThatDoesNotParse)
{
    processor.centerCollapsed = false;
    writePreset ("Lead");
    const auto broken = presetsFolder().getChildFile ("Broken.VBpreset");
    broken.replaceWithText ("not xml at all");

    const auto lead = whileCapturing ([&] { functions.loadChosenPreset (presetsFolder().getChildFile ("Lead.VBpreset")); });
    const auto notParsed = whileCapturing ([&] { functions.loadChosenPreset (broken); });

    EXPECT_EQ (lead, juce::StringArray ("User preset loaded: " + presetsFolder().getChildFile ("Lead.VBpreset").getFullPathName()));
    EXPECT_EQ (notParsed, juce::StringArray ("User preset loaded: " + broken.getFullPathName()));
    // Lead, saved with the centre panel open and no cables, gives a true circuit hint and a false
    // patchbay hint. Broken could not be read, so both hints stay false, but its name still
    // reaches the page in both callbacks.
    EXPECT_EQ (scripts, juce::StringArray (
        "if (typeof window.onUserPresetLoaded === 'function') { window.onUserPresetLoaded("
        "{\"expandCircuitPanel\":true,\"expandPatchbayPanel\":false,\"inputDest\":0,\"presetName\":\"Lead\"}"
        "); } else if (typeof window.onPresetLoaded === 'function') { window.onPresetLoaded('Lead'); }",
        "if (typeof window.onUserPresetLoaded === 'function') { window.onUserPresetLoaded("
        "{\"expandCircuitPanel\":false,\"expandPatchbayPanel\":false,\"inputDest\":0,\"presetName\":\"Broken\"}"
        "); } else if (typeof window.onPresetLoaded === 'function') { window.onPresetLoaded('Broken'); }"));

    // Cancelled, or a file that is gone: nothing.
    scripts.clear();
    // An empty file, a missing file and a directory each produce neither a line nor a script.
    EXPECT_TRUE (whileCapturing ([&] { functions.loadChosenPreset ({}); }).isEmpty());
    EXPECT_TRUE (whileCapturing ([&] { functions.loadChosenPreset (presetsFolder().getChildFile ("Gone.VBpreset")); }).isEmpty());
    EXPECT_TRUE (whileCapturing ([&] { functions.loadChosenPreset (presetsFolder()); }).isEmpty());
    EXPECT_TRUE (scripts.isEmpty());
}

//==============================================================================
TEST_F (NativeFunctionsTest, SavedSizeIsReadOnlyWhenItIsTwoNumbersWithinTheLimits)
{
    struct Case { const char* text; int width, height; };
    // Accepted sizes run from 242 x 289 to 1205 x 867, and anything out of range or malformed
    // falls back to the start size 483 x 578. Leading spaces, a plus sign, a trailing newline and
    // decimals are read, decimals truncated; the separator is a lowercase x, a third part is
    // refused, and so are negative and overflowing numbers.
    const Case cases[] = {
        { "1000x700", 1000, 700 },
        { "1206x700", 483, 578 },
        { "1000x868", 483, 578 },
        { "241x289", 483, 578 },
        { "242x289", 242, 289 },
        { "1205x867", 1205, 867 },
        { "1000x700x5", 483, 578 },
        { "1000X700", 483, 578 },
        { "", 483, 578 },
        { "x", 483, 578 },
        { " 1000x \t700", 1000, 700 },
        { "1000x700\n", 1000, 700 },
        { "+1000x700pt", 1000, 700 },
        { "1000x700px", 483, 578 },
        { "1000.9x700.5", 1000, 700 },
        { "-1000x700", 483, 578 },
        { "99999999999999999999x700", 483, 578 },
        { "abc", 483, 578 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Written as plain bytes with no byte-order mark and line feeds left unchanged, so the
        // reader sees exactly the case text.
        ASSERT_TRUE (WindowSizeFile::getFile().replaceWithText (c.text, false, false, nullptr));
        EXPECT_EQ (WindowSizeFile::readSavedSize(), juce::Point<int> (c.width, c.height));
    }

    // With no file at all the start size comes back.
    WindowSizeFile::getFile().deleteFile();
    EXPECT_EQ (WindowSizeFile::readSavedSize(), juce::Point<int> (483, 578));
}

TEST_F (NativeFunctionsTest, RequestWindowResizeScalesTheNaturalSizeByTheEditorsScale)
{
    struct Case { juce::Array<juce::var> arguments; int width, height; double ratio; };
    // The arguments are the page's natural size. Scaling uses the editor's current size over 604 x
    // 722, about 0.8 here, so 963 x 722 comes out at 770 x 578. Requests are clamped to 400 x 250
    // up to 2240 x 1400 before scaling, so 100 x 100 becomes 320 x 200 with ratio 1.6. A third
    // argument is ignored, and 848.9 and "722" convert to 848 and 722.
    const Case cases[] = {
        { { 604, 722 }, 483, 578, 604.0 / 722.0 },
        { { 963, 722 }, 770, 578, 963.0 / 722.0 },
        { { 726, 722, 0 }, 581, 578, 726.0 / 722.0 },
        { { 100, 100 }, 320, 200, 400.0 / 250.0 },
        { { 5000, 5000 }, 1793, 1120, 2240.0 / 1400.0 },
        { { 848.9, "722" }, 678, 578, 848.0 / 722.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::JSON::toString (juce::var (c.arguments), true));
        // Reset before each case so every request starts at the same scale; the position 30, 40
        // must be kept.
        editor.setBounds (30, 40, 483, 578);

        const auto result = call ("requestWindowResize", c.arguments);

        EXPECT_EQ (result.reply, juce::var (true));
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (30, 40, c.width, c.height));
        EXPECT_DOUBLE_EQ (constrainer.getFixedAspectRatio(), c.ratio);
        // A size the next start would refuse is saved as the nearest one of its shape it accepts.
        const auto saved = WindowSizeFile::fitToRestorableRange (c.width, c.height);
        EXPECT_EQ (sizeFileText(), juce::String (saved.x) + "x" + juce::String (saved.y));
        EXPECT_EQ (WindowSizeFile::readSavedSize(), saved);
        EXPECT_TRUE (result.lines.isEmpty());
    }

    // At another scale the same request gives another size.
    editor.setBounds (0, 0, 604, 722);
    // At 604 x 722 the scale is exactly 1, so the natural size 726 x 722 is applied as it is.
    call ("requestWindowResize", { 726, 722 });
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 726, 722));
}

TEST_F (NativeFunctionsTest, SetZoomSizesFromTheSeventyFivePercentReferenceAndWidensTheLimits)
{
    struct Case { int percent, width, height; };
    // The window takes the zoomed size; the file keeps the largest size of that shape that
    // the next start accepts (at most 1205 x 867), so what is written is always restored.
    struct Saved { int width, height; };
    // 100 percent gives 963 x 100 / 75 = 1284 by 722 x 100 / 75 = 962.7, truncated to 962, and 125
    // percent gives 1605 x 1203. The saved height is capped at 867, and the width keeps the shape:
    // 867 x 1284 / 962 = 1157.2, truncated to 1157.
    const std::pair<Case, Saved> cases[] = { { { 75, 963, 722 }, { 963, 722 } },
                                             { { 100, 1284, 962 }, { 1157, 867 } },
                                             { { 125, 1605, 1203 }, { 1156, 867 } } };

    for (const auto& [c, saved] : cases)
    {
        SCOPED_TRACE (c.percent);
        EXPECT_EQ (call ("setZoom", { c.percent }).reply, juce::var (true));
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height));
        EXPECT_EQ (sizeFileText(), juce::String (saved.width) + "x" + juce::String (saved.height));
        EXPECT_EQ (WindowSizeFile::readSavedSize(), juce::Point<int> (saved.width, saved.height));
    }

    // After the last zoom the limits are half and double the 75-percent size 963 x 722: 963 / 2 =
    // 481.5 truncates to 481, and 722 / 2 gives 361.
    EXPECT_EQ (constrainer.getMinimumWidth(), 481);
    EXPECT_EQ (constrainer.getMinimumHeight(), 361);
    EXPECT_EQ (constrainer.getMaximumWidth(), 1926);
    EXPECT_EQ (constrainer.getMaximumHeight(), 1444);
    EXPECT_DOUBLE_EQ (constrainer.getFixedAspectRatio(), 963.0 / 722.0);

}

TEST_F (NativeFunctionsTest, SetWindowSizeGoesThroughTheConstrainerAndWritesNoFile)
{
    WindowSizeFile::getFile().deleteFile();

    // 604 x 722 lies inside the limits and is applied unchanged at the current position.
    EXPECT_EQ (call ("setWindowSize", { 604, 722 }).reply, juce::var (true));
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 604, 722));

    // Clamped to 400 x 250 first; the constrainer then keeps the shape within its limits.
    struct Case { int width, height; double ratio; };
    // 3000 x 2000 ends at ratio 1.6 rather than its own 1.5, so its sides were capped before the
    // ratio was taken. The editor's size must then stay within the constrainer's limits and match
    // the ratio to within 0.01.
    for (const auto c : { Case { 100, 100, 1.6 }, Case { 3000, 2000, 1.6 }, Case { 755, 903, 755.0 / 903.0 } })
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        EXPECT_EQ (call ("setWindowSize", { c.width, c.height }).reply, juce::var (true));
        EXPECT_EQ (editor.getPosition(), juce::Point<int> (0, 0));
        EXPECT_TRUE (editor.getWidth() >= 242 && editor.getWidth() <= 1205) << editor.getWidth();
        EXPECT_TRUE (editor.getHeight() >= 289 && editor.getHeight() <= 867) << editor.getHeight();
        EXPECT_NEAR ((double) editor.getWidth() / editor.getHeight(), c.ratio, 0.01);
        EXPECT_DOUBLE_EQ (constrainer.getFixedAspectRatio(), c.ratio);
    }

    // Unlike requestWindowResize and setZoom, this call never writes the size file.
    EXPECT_FALSE (WindowSizeFile::getFile().exists());
}

TEST_F (NativeFunctionsTest, WindowSizeReportsTheEditorItsPeerAndItsTopLevelComponent)
{
    // With no parent and no window, the peer and top-level figures equal the editor's own size.
    EXPECT_EQ (call ("getWindowSize").reply,
               juce::var ("{\"width\":483,\"height\":578,\"peerW\":483,\"peerH\":578,\"topW\":483,\"topH\":578}"));

    juce::Component window;
    window.setSize (900, 800);
    window.addAndMakeVisible (editor);
    // Inside a bare parent component only the top-level figures change, to the parent's 900 x 800.
    EXPECT_EQ (call ("getWindowSize").reply,
               juce::var ("{\"width\":483,\"height\":578,\"peerW\":483,\"peerH\":578,\"topW\":900,\"topH\":800}"));
    window.removeChildComponent (&editor);

    // finalizeResize needs no arguments and simply answers true.
    EXPECT_EQ (call ("finalizeResize").reply, juce::var (true));
}
