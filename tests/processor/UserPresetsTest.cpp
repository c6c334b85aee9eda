/*
 * Tests for saving and loading user preset files on VoltbloomAudioProcessor, driven through the
 * EngineHarness helpers (plug, setPlain, rawValue, enabledCells, stateOf, process). Each test gets
 * a fresh temporary folder from the fixture and writes preset text or saved files into it. The
 * tests pin down the exact saved bytes, the save/load/save round trip, which elements a load reads
 * and which files it refuses, the hints a load returns, where the presets folder is made, and the
 * length and shape of the gain fade that a load starts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "EngineHarness.h"

using namespace EngineHarness;

namespace
{
    // Counts overlapping matches, because each search resumes one character after the last hit.
    // For example, "aaa" holds "aa" twice.
    int occurrences (const juce::String& text, const juce::String& what)
    {
        int count = 0;
        for (auto i = text.indexOf (what); i >= 0; i = text.indexOf (i + 1, what))
            ++count;
        return count;
    }

    // Compares the three hint fields one by one, so a failed check can print both sides through
    // describe.
    bool sameHints (const VoltbloomAudioProcessor::PresetLoadHints& a, const VoltbloomAudioProcessor::PresetLoadHints& b)
    {
        return a.expandCircuitPanel == b.expandCircuitPanel && a.expandPatchbayPanel == b.expandPatchbayPanel
               && a.inputDest == b.inputDest;
    }

    // Formats the hints as "{circuit, patchbay, inputDest}", with the booleans shown as 0 or 1.
    std::string describe (const VoltbloomAudioProcessor::PresetLoadHints& h)
    {
        return "{" + std::to_string (h.expandCircuitPanel) + ", " + std::to_string (h.expandPatchbayPanel) + ", "
               + std::to_string (h.inputDest) + "}";
    }
}

class UserPresets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name in the system temp directory, so the directory
        // is made on the next line.
        folder = juce::File::createTempFile ("voltbloom-presets");
        ASSERT_TRUE (folder.createDirectory());
    }

    // Removes every file a test wrote, including files in subfolders.
    void TearDown() override { folder.deleteRecursively(); }

    // Writes the text as given, with no XML checks, so malformed or non-preset content can be fed
    // to the loader.
    juce::File presetWithText (const juce::String& text, const juce::String& name = "Test")
    {
        auto file = folder.getChildFile (name + ".VBpreset");
        file.replaceWithText (text);
        return file;
    }

    juce::File folder;
};

//==============================================================================
TEST_F (UserPresets, SavedFileHasTheExactTextWithCrLfLineEnds)
{
    VoltbloomAudioProcessor processor;
    plug (processor, { { 9, 5 } });
    processor.leftCollapsed = false;
    processor.centerCollapsed = true;
    processor.rightCollapsed = false;

    const auto file = folder.getChildFile ("Angry.VBpreset");
    ASSERT_TRUE (processor.saveUserPreset (file));

    const auto& params = defaultParamValues();

    // The file must start with the XML declaration and a blank line, use CRLF line ends and
    // two-space indents, and list the parameters in the order of defaultParamValues.
    std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                           "\r\n"
                           "<Parameters presetVersion=\"1.0\" pluginVersion=\"4.3.0\">\r\n";
    for (auto [id, value] : params)
        expected += std::string ("  <PARAM id=\"") + id + "\" value=\"" + value + "\"/>\r\n";
    expected += "  <Routing isValid=\"1\" hasFeedback=\"0\">\r\n"
                "    <Connection src=\"9\" dst=\"5\" enabled=\"1\"/>\r\n"
                "  </Routing>\r\n"
                "  <PanelState leftCollapsed=\"0\" centerCollapsed=\"1\" rightCollapsed=\"0\"/>\r\n"
                "</Parameters>\r\n";

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()), expected);
}

TEST_F (UserPresets, LongAttributeListsWrapUnderTheElementName)
{
    VoltbloomAudioProcessor processor;
    // Extra is an element the processor does not know about, and the save below must still write
    // it. The third attribute wraps to column 9, which is the two-space indent plus the seven
    // characters of "<Extra ".
    const juce::String text = "<Parameters><Extra first=\"aaaaaaaaaaaaaaaaaaaaaaaa\" second=\"bbbbbbbbbbbbbbbbbbbbbbbbb\" third=\"c\"/></Parameters>";
    processor.loadUserPresetWithHints (presetWithText (text));

    const auto file = folder.getChildFile ("Wrapped.VBpreset");
    ASSERT_TRUE (processor.saveUserPreset (file));

    EXPECT_TRUE (file.loadFileAsString().contains ("  <Extra first=\"aaaaaaaaaaaaaaaaaaaaaaaa\" second=\"bbbbbbbbbbbbbbbbbbbbbbbbb\"\r\n"
                                                   "         third=\"c\"/>\r\n"))
        << file.loadFileAsString();
}

TEST_F (UserPresets, SaveLoadSaveGivesTheSameFileWithOneRoutingAndOnePanelState)
{
    VoltbloomAudioProcessor processor;
    plug (processor, { { 2, 5 }, { 5, 2 } });
    setPlain (processor, "preamp_gain", 8.4f);
    processor.centerCollapsed = false;

    const auto first = folder.getChildFile ("First.VBpreset");
    ASSERT_TRUE (processor.saveUserPreset (first));

    VoltbloomAudioProcessor other;
    // This is set to match the first processor, so the file comparison does not depend on whether
    // loading restores the panel flag.
    other.centerCollapsed = false;
    other.loadUserPresetWithHints (first);
    const auto second = folder.getChildFile ("Second.VBpreset");
    ASSERT_TRUE (other.saveUserPreset (second));

    const auto text = second.loadFileAsString();
    // Exactly one Routing, PanelState and presetVersion shows that a load replaces these parts of
    // the tree instead of adding copies next to the saved ones.
    EXPECT_EQ (occurrences (text, "<Routing"), 1);
    EXPECT_EQ (occurrences (text, "<PanelState"), 1);
    EXPECT_EQ (occurrences (text, "presetVersion"), 1);
    EXPECT_EQ (text, first.loadFileAsString());
    EXPECT_EQ (enabledCells (other), (Cells { { 2, 5 }, { 5, 2 } }));

    // The state block drops what a preset left in the tree, but keeps its own "Routing".
    juce::MemoryBlock state;
    other.getStateInformation (state);
    // The slice skips an 8-byte header and drops the final byte, which leaves only the XML text of
    // the state block.
    const auto stateText = juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, (int) state.getSize() - 9);
    EXPECT_EQ (occurrences (stateText, "<Routing"), 1) << stateText;
    EXPECT_EQ (occurrences (stateText, "<PanelState"), 1) << stateText;
}

TEST_F (UserPresets, SaveOverwritesAnEarlierFileAndFailsWithoutAFolder)
{
    VoltbloomAudioProcessor processor;
    const auto file = presetWithText ("old");
    EXPECT_TRUE (processor.saveUserPreset (file));
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml"));

    // Saving into a folder that does not exist fails. The count below then checks that the failed
    // save created neither the folder nor a leftover temporary file, so only the overwritten
    // preset remains.
    EXPECT_FALSE (processor.saveUserPreset (folder.getChildFile ("missing").getChildFile ("x.VBpreset")));
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no).size(), 1)
        << "no temporary file left behind";
}

TEST_F (UserPresets, LoadAppliesParametersSwitchesAutogainOnAndStartsTheFade)
{
    VoltbloomAudioProcessor processor;
    setPlain (processor, "autogain", 0.0f);
    plug (processor, { { 2, 5 } });
    // routingValid is cleared first so the test can show that loading does not recompute it.
    processor.routingValid.store (false);

    const auto hints = processor.loadUserPresetWithHints (
        presetWithText ("<Parameters><PARAM id=\"bass\" value=\"7.5\"/><PARAM id=\"input_dest\" value=\"11\"/></Parameters>"));

    EXPECT_EQ (rawValue (processor, "bass"), 7.5f);
    // Parameters the file does not name keep their values, which in this case is the default of
    // 5.0.
    EXPECT_EQ (rawValue (processor, "middle"), 5.0f) << "parameters the file does not name keep their value";
    EXPECT_EQ (rawValue (processor, "autogain"), 1.0f);
    EXPECT_EQ (processor.autogainState.load(), VoltbloomAudioProcessor::recalibrate);
    EXPECT_TRUE (processor.presetFadeActive.load());
    EXPECT_EQ (rawValue (processor, "input_dest"), 11.0f);
    // The hints' inputDest comes from the loaded input_dest value, here 11. Both panels stay
    // collapsed because the file has no PanelState or Routing.
    EXPECT_TRUE (sameHints (hints, { false, false, 11 })) << describe (hints);

    // Without a "Routing" element the cables stay exactly as they were.
    EXPECT_EQ (enabledCells (processor), (Cells { { 2, 5 } }));
    EXPECT_EQ (processor.activeCount.load(), 1);
    EXPECT_FALSE (processor.routingValid.load());
}

TEST_F (UserPresets, RoutingElementReplacesTheCablesAndRunsDetection)
{
    VoltbloomAudioProcessor processor;
    plug (processor, { { 2, 5 }, { 9, 1 } });
    processor.routingValid.store (false);

    // The element name is written in capitals, and it is still accepted. The Connection without an
    // enabled attribute is not enabled, and of the listed cables only 4→4 ends up enabled. Because
    // that cable loops back into itself, detection marks feedback on destination 4.
    processor.loadUserPresetWithHints (presetWithText ("<Parameters><ROUTING isValid=\"1\" hasFeedback=\"0\">"
                                                       "<Connection src=\"4\" dst=\"4\" enabled=\"1\"/>"
                                                       "<Connection src=\"11\" dst=\"4\" enabled=\"1\"/>"
                                                       "<Connection src=\"6\" dst=\"2\"/>"
                                                       "</ROUTING></Parameters>"));

    EXPECT_EQ (enabledCells (processor), (Cells { { 4, 4 } }));
    EXPECT_EQ (processor.activeCount.load(), 1);
    EXPECT_TRUE (processor.hasFeedback.load());
    EXPECT_TRUE (processor.feedbackDestinations[4].load());
    EXPECT_FALSE (processor.routingValid.load()) << "a preset load leaves routingValid alone";
}

TEST_F (UserPresets, HintsComeFromPanelStateAndConnections)
{
    struct Case
    {
        const char* children;
        bool circuit, patchbay;
    };

    // The circuit hint follows a centerCollapsed value that reads as zero, and "00" counts as
    // zero. The patchbay hint follows a rightCollapsed value that reads as zero, or a Connection
    // under the first Routing, even a disabled one. Element names match without regard to case and
    // only the first match is read, while attribute names must match case exactly.
    const Case cases[] = {
        { "<PanelState centerCollapsed=\"0\" rightCollapsed=\"1\"/><Routing/>", true, false },
        { "<PanelState centerCollapsed=\"0\" rightCollapsed=\"1\"/><Routing><Connection src=\"1\" dst=\"2\" enabled=\"0\"/></Routing>", true, true },
        { "<PanelState centerCollapsed=\"1\" rightCollapsed=\"0\"/>", false, true },
        { "<PanelState rightCollapsed=\"1\"/>", false, false },
        { "<PanelState leftCollapsed=\"0\"/>", false, false },
        { "<panelstate centerCollapsed=\"0\"/><PanelState rightCollapsed=\"0\"/>", true, false },
        { "<PanelState CenterCollapsed=\"0\" rightcollapsed=\"0\"/>", false, false },
        { "<PanelState centerCollapsed=\"00\" rightCollapsed=\"zero\"/>", true, true },
        { "<Routing><connection/></Routing>", false, true },
        { "<Routing><Other/></Routing><Routing><Connection/></Routing>", false, false },
        { "", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.children);
        VoltbloomAudioProcessor processor;
        // input_dest is set to 3 so the test can check that the hints report the current value
        // when the file does not set it.
        setPlain (processor, "input_dest", 3.0f);

        const auto hints = processor.loadUserPresetWithHints (presetWithText (juce::String ("<Parameters>") + c.children + "</Parameters>"));

        EXPECT_TRUE (sameHints (hints, { c.circuit, c.patchbay, 3 })) << describe (hints);
    }
}

TEST_F (UserPresets, FilesThatAreNotPresetsChangeNothing)
{
    // Each case must be refused as a whole: a wrong root name, text that is not XML, an empty
    // file, entity definitions, nesting 200000 levels deep, a processing instruction followed by
    // loose text, a directory and a missing file.
    const std::pair<const char*, juce::File> cases[] = {
        { "root Preset", presetWithText ("<Preset><PARAM id=\"bass\" value=\"1.0\"/></Preset>", "Root") },
        { "not XML", presetWithText ("bass = 1.0", "Text") },
        { "empty", presetWithText ("", "Empty") },
        { "entity definitions",
          presetWithText ("<!DOCTYPE p [<!ENTITY a \"&xa;\">]><Parameters>&a;<PARAM id=\"bass\" value=\"1.0\"/></Parameters>", "Dtd") },
        { "deep nesting",
          presetWithText ("<Parameters>" + juce::String::repeatedString ("<a>", 200000) + juce::String::repeatedString ("</a>", 200000)
                              + "</Parameters>",
                          "Deep") },
        { "processing instruction before text",
          presetWithText ("<?xml version=\"1.0\"?>\r\n\r\n<Parameters><?x?>y<PARAM id=\"bass\" value=\"1.0\"/></Parameters>", "Pi") },
        { "folder", folder },
        { "missing file", folder.getChildFile ("Missing.VBpreset") },
    };

    for (const auto& [name, file] : cases)
    {
        SCOPED_TRACE (name);
        VoltbloomAudioProcessor processor;
        setPlain (processor, "autogain", 0.0f);
        setPlain (processor, "input_dest", 4.0f);
        plug (processor, { { 3, 7 } });
        const auto before = stateOf (processor);

        const auto hints = processor.loadUserPresetWithHints (file);

        // A refused load returns inputDest 0 rather than the current value of 4, and it starts no
        // fade and no recalibration.
        EXPECT_TRUE (sameHints (hints, { false, false, 0 })) << describe (hints);
        EXPECT_EQ (stateOf (processor), before);
        EXPECT_FALSE (processor.presetFadeActive.load());
        EXPECT_EQ (processor.autogainState.load(), VoltbloomAudioProcessor::idle);
    }
}

TEST_F (UserPresets, RootWithoutChildrenStillFadesAndRecalibrates)
{
    VoltbloomAudioProcessor processor;
    setPlain (processor, "input_dest", 6.0f);
    setPlain (processor, "treble", 2.0f);
    plug (processor, { { 1, 8 } });

    // A lower-case root with no children still counts as a preset. Nothing changes, but the fade
    // and the recalibration start all the same.
    const auto hints = processor.loadUserPresetWithHints (presetWithText ("<parameters/>"));

    EXPECT_TRUE (sameHints (hints, { false, false, 6 })) << describe (hints);
    EXPECT_EQ (rawValue (processor, "treble"), 2.0f);
    EXPECT_EQ (enabledCells (processor), (Cells { { 1, 8 } }));
    EXPECT_TRUE (processor.presetFadeActive.load());
    EXPECT_EQ (processor.autogainState.load(), VoltbloomAudioProcessor::recalibrate);
}

TEST_F (UserPresets, PresetsFolderIsCreatedWithItsParentsInTheApplicationDataFolder)
{
    // A home of its own, so the folder surely does not exist yet.
    const juce::String savedHome = std::getenv ("HOME");
    const auto home = folder.getChildFile ("home");
    ASSERT_TRUE (home.createDirectory());
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    VoltbloomAudioProcessor processor;
    const auto presets = processor.getUserPresetsFolder();

    ::setenv ("HOME", savedHome.toRawUTF8(), 1);

    EXPECT_EQ (presets, home.getChildFile (".config/Voltbloom/Presets"));
    EXPECT_TRUE (presets.isDirectory());
}

//==============================================================================
/** The fade is watched where the user hears it: the loaded processor's output divided by that of
    a twin that had autogain switched on the same way but loaded nothing. */
TEST_F (UserPresets, FadeInLastsHalfASecondOfTheReportedRate)
{
    const auto preset = presetWithText ("<Parameters/>");

    // A reported rate of 44100 gives 22050 ramp samples, and a reported rate of 0 gives 24000.
    for (const auto [reportedRate, expectedLength] : { std::pair { 44100.0, 22050 }, std::pair { 0.0, 24000 } })
    {
        SCOPED_TRACE (reportedRate);
        VoltbloomAudioProcessor loaded, twin;
        for (auto* p : { &loaded, &twin })
        {
            // Both processors are prepared at 44100 and then report a different rate, so the fade
            // length must follow the reported rate.
            prepareBareChain (*p, 44100.0, 512);
            p->setRateAndBufferSizeDetails (reportedRate, 512);
        }

        loaded.loadUserPresetWithHints (preset);
        setPlain (twin, "autogain", 1.0f);
        // The twin turns on autogain and recalibrates just as a load does, so dividing the two
        // outputs leaves only the fade gain.
        twin.requestAutogainRecalibration();

        std::vector<float> gains;
        for (int block = 0; block < 50; ++block)
        {
            auto a = makeBuffer (loaded, 512);
            auto b = makeBuffer (twin, 512);
            for (int i = 0; i < 512; ++i)
            {
                a.setSample (0, i, 0.25f);
                b.setSample (0, i, 0.25f);
            }
            process (loaded, a);
            process (twin, b);

            for (int i = 0; i < 512; ++i)
            {
                // This guards the division below against an output from the twin that is close to
                // zero.
                ASSERT_GT (std::abs (b.getSample (0, i)), 1.0e-4f);
                gains.push_back (a.getSample (0, i) / b.getSample (0, i));
            }
        }

        // Sample k is expected to read 0.0316 plus step times (k + 1), so the very first sample
        // already includes one step. At 44100 the step is 0.9684 / 22050, which is about 4.39e-5.
        const auto step = 0.9684f / (float) expectedLength;
        EXPECT_NEAR (gains[0], 0.0316f + step, 1.0e-4f);
        EXPECT_NEAR (gains[(size_t) expectedLength / 2 - 1], 0.0316f + step * (float) (expectedLength / 2), 1.0e-3f);

        // The ramp adds its step sample by sample and lands on 1.0 exactly with its last one.
        size_t lastRamping = 0;
        for (size_t i = 0; i < gains.size(); ++i)
            if (std::abs (gains[i] - 1.0f) > 1.0e-6f)
                lastRamping = i;
        // The ramp reaches 1.0 on sample expectedLength − 1, so the last sample that differs from
        // 1.0 is at index expectedLength − 2. At 44100 that is index 22048.
        EXPECT_EQ (lastRamping + 2, (size_t) expectedLength);
        EXPECT_FALSE (loaded.presetFadeActive.load()) << "lowered once the ramp has run out";
    }
}
