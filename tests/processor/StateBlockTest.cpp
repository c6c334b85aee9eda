/*
 * Checks the processor's saved state block: four magic bytes, a little-endian 32-bit length of the
 * text, the UTF-8 XML text of the parameters with a Routing element listing the enabled cables and
 * an optional IRLoader element, then one zero byte. Blocks come from getStateInformation through
 * stateOf or are built by hand with makeBlock, and setStateInformation restores them. The tests
 * cover round trips, how out-of-range values and odd connections are read, that a block failing
 * any check leaves the processor exactly as it was, and which impulse response paths survive. The
 * impulse response fixture writes a WAV into a fresh temp folder for each test and deletes the
 * folder afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

#include "EngineHarness.h"

using namespace EngineHarness;

namespace
{
    /** The XML text of a block, read from the layout rather than through JUCE's reader. */
    juce::String textOf (const juce::MemoryBlock& block)
    {
        // A block under 9 bytes has no room for the 8-byte header plus the closing zero, so it
        // holds no text.
        if (block.getSize() < 9)
            return {};
        // The text starts after the header and stops before the zero byte: size minus 9 bytes.
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    }

    /** An envelope around any bytes: magic, length (the bytes' unless given), the bytes, zero byte. */
    juce::MemoryBlock makeBlock (const std::string& text, juce::int64 lengthField = -1, juce::uint32 magic = 0x21324356)
    {
        // JUCE writes ints little-endian, so the default magic lands as the bytes 0x56, 0x43,
        // 0x32, 0x21 that the first test checks.
        juce::MemoryOutputStream out;
        out.writeInt ((int) magic);
        // A length field of -1 means "the text's own size". The cast to int keeps the low 32 bits,
        // so 0x80000000 reads back as a negative length.
        out.writeInt ((int) (lengthField >= 0 ? lengthField : (juce::int64) text.size()));
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    // Both forwarding overloads use the default magic; the juce::String one passes its UTF-8
    // bytes.
    juce::MemoryBlock makeBlock (const juce::String& text, juce::int64 lengthField = -1)
    {
        return makeBlock (text.toStdString(), lengthField);
    }

    juce::MemoryBlock makeBlock (const char* text, juce::int64 lengthField = -1)
    {
        return makeBlock (std::string (text), lengthField);
    }

    void restore (VoltbloomAudioProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    int occurrences (const juce::String& text, const juce::String& what)
    {
        int count = 0;
        // The search restarts one character past each hit, so overlapping matches count too.
        for (auto i = text.indexOf (what); i >= 0; i = text.indexOf (i + 1, what))
            ++count;
        return count;
    }

    juce::File writeImpulseResponse (const juce::File& file)
    {
        // Deleted first because a JUCE FileOutputStream appends to an existing file, which would
        // leave an older file's bytes in front of the new WAV.
        file.deleteFile();
        // A 64-sample stereo unit impulse at sample 0, written as 16-bit at 48 kHz.
        juce::AudioBuffer<float> impulse (2, 64);
        impulse.clear();
        impulse.setSample (0, 0, 1.0f);
        impulse.setSample (1, 0, 1.0f);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 16, {}, 0));
        // The writer owns the stream it was given; destroying the writer on return completes the
        // WAV and closes the file before the caller uses it.
        writer->writeFromAudioSampleBuffer (impulse, 0, impulse.getNumSamples());
        return file;
    }
}

//==============================================================================
TEST (StateBlock, FreshProcessorWritesTheExactEnvelopeAndText)
{
    const auto& params = defaultParamValues();

    // The writer puts one space between the XML declaration and the root element.
    juce::String expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters>";
    for (auto [id, value] : params)
        expected << "<PARAM id=\"" << id << "\" value=\"" << value << "\"/>";
    expected << "<Routing isValid=\"1\" hasFeedback=\"0\"/></Parameters>";

    VoltbloomAudioProcessor processor;
    const auto block = stateOf (processor);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    // The text bytes plus 8 header bytes plus the closing zero.
    ASSERT_EQ (block.getSize(), (size_t) expected.getNumBytesAsUTF8() + 9);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The length field counts the text only, not the closing zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    EXPECT_EQ (textOf (block), expected);
}

TEST (StateBlock, CablesAndParametersRoundTripIntoANewProcessor)
{
    VoltbloomAudioProcessor source;
    plug (source, { { 9, 1 }, { 2, 5 } });
    setPlain (source, "bass", 7.3f);
    setPlain (source, "input_dest", 11.0f);
    const auto block = stateOf (source);

    // Connections are written sorted by source, not in the order they were plugged: 9->1 went in
    // first but is written second.
    EXPECT_TRUE (textOf (block).contains ("<Routing isValid=\"1\" hasFeedback=\"0\">"
                                          "<Connection src=\"2\" dst=\"5\" enabled=\"1\"/>"
                                          "<Connection src=\"9\" dst=\"1\" enabled=\"1\"/></Routing>"))
        << textOf (block);

    VoltbloomAudioProcessor target;
    // Cleared before the restore, so the check below shows that the restore sets it.
    target.routingValid.store (false);
    restore (target, block);

    EXPECT_EQ (enabledCells (target), (Cells { { 2, 5 }, { 9, 1 } }));
    EXPECT_EQ (target.activeCount.load(), 2);
    EXPECT_FALSE (target.hasFeedback.load());
    EXPECT_TRUE (target.routingValid.load());
    EXPECT_FLOAT_EQ (rawValue (target, "bass"), 7.3f);
    EXPECT_EQ (rawValue (target, "input_dest"), 11.0f);
    // Writing the restored processor gives back the very same bytes.
    EXPECT_EQ (stateOf (target), block);
}

TEST (StateBlock, ValuesAParameterCannotTakeAreWrittenAsTheValueItTook)
{
    VoltbloomAudioProcessor processor;
    setPlain (processor, "oversampling", 3.0f);
    setPlain (processor, "bass", 10.0f);

    // The written text shows what each parameter holds afterwards: oversampling keeps 3 rather
    // than 7, bass reads 10, treble 2.04 is written as 2.0, and the unreadable "loud" leaves
    // middle at 0.
    restore (processor, makeBlock ("<Parameters><PARAM id=\"oversampling\" value=\"7\"/><PARAM id=\"bass\" value=\"12.5\"/>"
                                   "<PARAM id=\"treble\" value=\"2.04\"/><PARAM id=\"middle\" value=\"loud\"/></Parameters>"));

    const auto text = textOf (stateOf (processor));
    EXPECT_TRUE (text.contains ("<PARAM id=\"oversampling\" value=\"3.0\"/><PARAM id=\"bass\" value=\"10.0\"/>"
                                "<PARAM id=\"treble\" value=\"2.0\"/><PARAM id=\"middle\" value=\"0.0\"/>"))
        << text;
    EXPECT_EQ (rawValue (processor, "oversampling"), 3.0f);
    EXPECT_EQ (rawValue (processor, "middle"), 0.0f);
}

TEST (StateBlock, EveryParameterIsWrittenWithTheValueItHolds)
{
    VoltbloomAudioProcessor processor;
    setPlain (processor, "bass", 7.0f);

    // "treble" twice, and "bass" only on an element that is not a "PARAM" (and that the writer drops).
    restore (processor, makeBlock ("<Parameters><PARAM id=\"treble\" value=\"2.0\"/><PARAM id=\"treble\" value=\"3.0\"/>"
                                   "<Routing id=\"bass\" value=\"1.0\"/></Parameters>"));
    EXPECT_EQ (rawValue (processor, "treble"), 3.0f);
    EXPECT_EQ (rawValue (processor, "bass"), 7.0f);

    setPlain (processor, "treble", 4.0f);
    const auto text = textOf (stateOf (processor));

    // Both treble elements survive into the written text, each with the value treble holds at
    // write time.
    EXPECT_TRUE (text.contains ("<PARAM id=\"treble\" value=\"4.0\"/><PARAM id=\"treble\" value=\"4.0\"/>")) << text;
    EXPECT_EQ (occurrences (text, "<PARAM id=\"bass\" value=\"7.0\"/>"), 1) << text;
}

TEST (StateBlock, EveryCellPluggedRoundTrips)
{
    VoltbloomAudioProcessor source;
    Cells all;
    for (int s = 0; s < VoltbloomAudioProcessor::numNodes; ++s)
        for (int d = 0; d < VoltbloomAudioProcessor::numNodes; ++d)
            all.emplace_back (s, d);
    // All 121 cells, self-loops included, so the restored matrix must report feedback.
    plug (source, all);

    VoltbloomAudioProcessor target;
    restore (target, stateOf (source));

    EXPECT_EQ (enabledCells (target), all);
    EXPECT_EQ (target.activeCount.load(), 121);
    EXPECT_TRUE (target.hasFeedback.load());
}

TEST (StateBlock, RestoredCablesSoundFromTheNextBlock)
{
    VoltbloomAudioProcessor source;
    plug (source, { { 2, 5 }, { 9, 1 } });

    // An unpatched processor given the same input is the reference; the restored cables must
    // change its first block after preparation.
    VoltbloomAudioProcessor restored, unpatched;
    restore (restored, stateOf (source));

    juce::AudioBuffer<float> outputs[2];
    VoltbloomAudioProcessor* processors[] = { &restored, &unpatched };
    for (int p = 0; p < 2; ++p)
    {
        prepareBareChain (*processors[p]);
        outputs[p] = makeBuffer (*processors[p], 256);
        for (int i = 0; i < 256; ++i)
            outputs[p].setSample (0, i, 0.2f * std::sin (0.05f * (float) i));
        process (*processors[p], outputs[p]);
    }

    auto difference = 0.0f;
    for (int i = 0; i < 256; ++i)
        difference = juce::jmax (difference, std::abs (outputs[0].getSample (0, i) - outputs[1].getSample (0, i)));
    EXPECT_GT (difference, 1.0e-3f);
}

TEST (StateBlock, RestoreChangeAndWriteAgainHoldsOneRoutingWithTheChange)
{
    VoltbloomAudioProcessor source;
    plug (source, { { 2, 5 } });

    VoltbloomAudioProcessor processor;
    restore (processor, stateOf (source));

    // Switched off straight in the matrix, then 4->4 plugged through the harness, so the written
    // Routing must be built from the matrix at write time.
    processor.routingMatrix[2][5].store (false);
    plug (processor, { { 4, 4 } });

    const auto text = textOf (stateOf (processor));
    // Exactly one Routing element, holding only the self-loop and the feedback flag it raises.
    EXPECT_EQ (occurrences (text, "<Routing"), 1) << text;
    EXPECT_TRUE (text.contains ("<Routing isValid=\"1\" hasFeedback=\"1\"><Connection src=\"4\" dst=\"4\" enabled=\"1\"/></Routing>"))
        << text;
    EXPECT_FALSE (text.contains ("src=\"2\""));
}

TEST (StateBlock, BlockWithoutRoutingUnplugsEveryCable)
{
    for (const auto* text : { "<Parameters><PARAM id=\"bass\" value=\"6.0\"/></Parameters>", "<Parameters/>" })
    {
        SCOPED_TRACE (text);
        VoltbloomAudioProcessor processor;
        plug (processor, { { 4, 4 }, { 2, 5 } });
        ASSERT_TRUE (processor.hasFeedback.load());
        setPlain (processor, "middle", 2.0f);

        restore (processor, makeBlock (text));

        // Parameters are only set where the block names them, while the whole matrix is replaced.
        EXPECT_EQ (rawValue (processor, "middle"), 2.0f) << "a parameter the block does not name keeps its value";

        EXPECT_TRUE (enabledCells (processor).empty());
        EXPECT_EQ (processor.activeCount.load(), 0);
        EXPECT_FALSE (processor.hasFeedback.load());
        EXPECT_TRUE (processor.routingValid.load());
    }
}

TEST (StateBlock, ConnectionsOutsideTheMatrixOrNotEnabledAreSkipped)
{
    VoltbloomAudioProcessor processor;
    // Out-of-range indices, a missing src, an enabled of 0 or missing, and a capitalised "Enabled"
    // are skipped. Any other enabled value keeps the cable, as 2 and -1 do, and " 10" and "3abc"
    // read as 10 and 3. The lower-case routing element is still read; its isValid and hasFeedback
    // are not taken, since hasFeedback comes from the cells and routingValid ends true.
    restore (processor, makeBlock ("<Parameters><routing isValid=\"0\" hasFeedback=\"1\">"
                                   "<Connection src=\"11\" dst=\"1\" enabled=\"1\"/>"
                                   "<Connection src=\"1\" dst=\"-1\" enabled=\"1\"/>"
                                   "<Connection src=\"1\" dst=\"2\" enabled=\"0\"/>"
                                   "<Connection src=\"3\" dst=\"4\"/>"
                                   "<Connection dst=\"4\" enabled=\"1\"/>"
                                   "<Connection src=\"6\" dst=\"7\" Enabled=\"1\"/>"
                                   "<Connection src=\"x\" dst=\"8\" enabled=\"1\"/>"
                                   "<CONNECTION src=\"5\" dst=\"5\" enabled=\"2\"/>"
                                   "<Connection src=\" 10\" dst=\"3abc\" enabled=\"-1\"/>"
                                   "</routing></Parameters>"));

    // "x" reads as 0, as JUCE reads an int; names of elements match ignoring case, attributes exactly.
    EXPECT_EQ (enabledCells (processor), (Cells { { 0, 8 }, { 5, 5 }, { 10, 3 } }));
    EXPECT_EQ (processor.activeCount.load(), 3);
    EXPECT_TRUE (processor.hasFeedback.load());
    // Only 5->5 forms a cycle, yet 10->3 also runs backward and flags 3, while the forward 0->8
    // leaves 8 unflagged.
    EXPECT_TRUE (processor.feedbackDestinations[3].load());
    EXPECT_TRUE (processor.feedbackDestinations[5].load());
    EXPECT_FALSE (processor.feedbackDestinations[8].load());
    EXPECT_TRUE (processor.routingValid.load());
}

TEST (StateBlock, LowerCaseRootIsAcceptedAndTheLengthIsCutToTheData)
{
    const juce::String text = "<parameters><PARAM id=\"treble\" value=\"8.0\"/></parameters>";

    // A length field far past the data still restores, since only the bytes actually present are
    // read.
    for (const auto lengthField : { (juce::int64) text.length(), (juce::int64) 0x7fffffff })
    {
        VoltbloomAudioProcessor processor;
        restore (processor, makeBlock (text, lengthField));
        EXPECT_EQ (rawValue (processor, "treble"), 8.0f) << "length field " << lengthField;
    }
}

TEST (StateBlock, BlocksThatFailACheckChangeNothing)
{
    const auto valid = makeBlock ("<Parameters><PARAM id=\"bass\" value=\"1.0\"/></Parameters>");

    std::vector<std::pair<juce::String, juce::MemoryBlock>> cases;
    // Prefixes of 0 to 8 bytes of a valid block: at most the header, never any text.
    for (size_t size = 0; size <= 8; ++size)
        cases.emplace_back ("first " + juce::String ((int) size) + " bytes", juce::MemoryBlock (valid.getData(), size));

    cases.emplace_back ("other magic", makeBlock (std::string ("<Parameters/>"), -1, 0x21324357));
    cases.emplace_back ("length 0", makeBlock ("<Parameters/>", 0));
    cases.emplace_back ("negative length", makeBlock ("<Parameters/>", 0x80000000));
    // A length of 20 stops the text in the middle of the PARAM element, so what is left is not
    // well-formed XML.
    cases.emplace_back ("length cuts the text", makeBlock ("<Parameters><PARAM id=\"bass\" value=\"1.0\"/></Parameters>", 20));
    cases.emplace_back ("not XML", makeBlock ("bass=1.0"));
    cases.emplace_back ("unclosed", makeBlock ("<Parameters><PARAM id=\"bass\" value=\"1.0\"/>"));
    cases.emplace_back ("other root", makeBlock ("<Preset><PARAM id=\"bass\" value=\"1.0\"/></Preset>"));
    // The explicit length keeps the zero byte inside the string; built from a plain char pointer,
    // the text would end at it.
    cases.emplace_back ("zero byte inside the text", makeBlock (std::string ("<Par\0ameters/>", 14)));
    cases.emplace_back ("attribute written twice", makeBlock ("<Parameters><PARAM id=\"bass\" value=\"1.0\" value=\"2.0\"/></Parameters>"));
    cases.emplace_back ("attribute written again in base64",
                        makeBlock ("<Parameters><PARAM id=\"bass\" value=\"1.0\"/><Extra a=\"x\" base64:a=\""
                                   + juce::MemoryBlock ("xyz", 3).toBase64Encoding() + "\"/></Parameters>"));
    cases.emplace_back ("text that is not UTF-8", makeBlock ("<Parameters><PARAM id=\"bass\" value=\"1.0\xff\"/></Parameters>"));
    cases.emplace_back ("lead bytes without continuation bytes",
                        makeBlock ("<Parameters><PARAM id=\"bass\" value=\"1.0\"/><Extra a=\"\xf3\xf3\xf3\xf3\"/></Parameters>"));
    // JUCE expands this entity into itself until the stack runs out.
    cases.emplace_back ("entity definitions",
                        makeBlock ("<!DOCTYPE p [<!ENTITY a \"&xa;\">]><Parameters>&a;<PARAM id=\"bass\" value=\"1.0\"/></Parameters>"));

    // JUCE's reader never returns from this one.
    cases.emplace_back ("processing instruction before text",
                        makeBlock ("<?xml version=\"1.0\"?> <Parameters><PARAM id=\"bass\" value=\"1.0\"/><?x?>y</Parameters>"));

    // Well formed, but nested deep enough to exhaust the stack of JUCE's recursive reader and writer.
    cases.emplace_back ("deep nesting", makeBlock ("<Parameters><PARAM id=\"bass\" value=\"1.0\"/>" + juce::String::repeatedString ("<a>", 200000)
                                                   + juce::String::repeatedString ("</a>", 200000) + "</Parameters>"));

    for (const auto& [name, block] : cases)
    {
        SCOPED_TRACE (name);
        VoltbloomAudioProcessor processor;
        // A loop, a bass value and a false routingValid give every field a value that a partial
        // restore would change.
        plug (processor, { { 2, 5 }, { 5, 2 } });
        setPlain (processor, "bass", 3.0f);
        processor.routingValid.store (false);
        const auto before = stateOf (processor);

        processor.setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_EQ (stateOf (processor), before);
        EXPECT_EQ (enabledCells (processor), (Cells { { 2, 5 }, { 5, 2 } }));
        EXPECT_EQ (processor.activeCount.load(), 2);
        EXPECT_TRUE (processor.hasFeedback.load());
        EXPECT_FALSE (processor.routingValid.load());
        EXPECT_EQ (rawValue (processor, "bass"), 3.0f);
    }

    VoltbloomAudioProcessor processor;
    const auto before = stateOf (processor);
    // A null pointer with a nonzero size must also leave the processor as it was.
    processor.setStateInformation (nullptr, 100);
    EXPECT_EQ (stateOf (processor), before);
}

//==============================================================================
class StateBlockImpulseResponse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only names a new path; it is made into the folder here.
        folder = juce::File::createTempFile ("voltbloom-state-ir");
        ASSERT_TRUE (folder.createDirectory());
        irFile = writeImpulseResponse (folder.getChildFile ("My Cab.wav"));
    }

    void TearDown() override { folder.deleteRecursively(); }

    // The fileName attribute is given a name no file has, to show the restored name comes from the
    // file on disk.
    juce::MemoryBlock blockNaming (const juce::String& path)
    {
        return makeBlock ("<Parameters><IRLoader filePath=\"" + path + "\" fileName=\"ignored.wav\"/></Parameters>");
    }

    juce::File folder, irFile;
};

TEST_F (StateBlockImpulseResponse, UserFileThatExistsIsRestoredAndWrittenOnce)
{
    VoltbloomAudioProcessor processor;
    restore (processor, blockNaming (irFile.getFullPathName()));

    EXPECT_TRUE (processor.irLoaded.load());
    // The name is the file's own, not the "ignored.wav" the block carries.
    EXPECT_EQ (processor.irFileName, "My Cab.wav");
    EXPECT_EQ (processor.irFilePath, irFile.getFullPathName());

    const auto text = textOf (stateOf (processor));
    EXPECT_EQ (occurrences (text, "<IRLoader"), 1) << text;
    EXPECT_TRUE (text.endsWith ("<IRLoader filePath=\"" + irFile.getFullPathName() + "\" fileName=\"My Cab.wav\"/></Parameters>"))
        << text;
}

TEST_F (StateBlockImpulseResponse, MissingFileFolderOrElementLeavesNoImpulseResponse)
{
    VoltbloomAudioProcessor source;
    source.loadImpulseResponse (irFile);
    const auto block = stateOf (source);
    irFile.deleteFile();

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "deleted file", block },
        { "folder", blockNaming (folder.getFullPathName()) },
        { "no IRLoader", makeBlock ("<Parameters/>") },
    };

    for (const auto& [name, caseBlock] : cases)
    {
        SCOPED_TRACE (name);
        VoltbloomAudioProcessor processor;
        // A different impulse response is loaded first, so each case shows that restoring also
        // unloads it.
        processor.loadImpulseResponse (writeImpulseResponse (folder.getChildFile ("Other.wav")));

        restore (processor, caseBlock);

        EXPECT_FALSE (processor.irLoaded.load());
        EXPECT_TRUE (processor.irFileName.isEmpty());
        EXPECT_TRUE (processor.irFilePath.isEmpty());
        EXPECT_FALSE (textOf (stateOf (processor)).contains ("IRLoader"));
    }
}

TEST_F (StateBlockImpulseResponse, EmptyPathKeepsTheCurrentImpulseResponse)
{
    VoltbloomAudioProcessor processor;
    processor.loadImpulseResponse (irFile);

    // An empty or missing filePath is not read as a request to unload, so the current file stays.
    restore (processor, makeBlock ("<Parameters><IRLoader filePath=\"\" fileName=\"x.wav\"/></Parameters>"));
    EXPECT_TRUE (processor.irLoaded.load());
    EXPECT_EQ (processor.irFilePath, irFile.getFullPathName());

    restore (processor, makeBlock ("<Parameters><IRLoader fileName=\"x.wav\"/></Parameters>"));
    EXPECT_TRUE (processor.irLoaded.load());
    EXPECT_EQ (processor.irFileName, "My Cab.wav");
}

TEST_F (StateBlockImpulseResponse, APathTheStateCannotGiveBackIsRefusedAtLoad)
{
    // The bytes a disk holds, as the file browser lists them: a name that is not UTF-8 (a
    // Latin-1 "e acute") reaches the processor intact, but would come back from the saved XML
    // naming another file.
    struct Case
    {
        const char* what;
        std::string folderBytes, nameBytes;
        bool kept;
    };

    // Only well-formed UTF-8 paths are kept: the 2-byte and 4-byte names pass, while Latin-1 bytes
    // in the file or folder name and a cut-short sequence are refused.
    const Case cases[] = {
        { "UTF-8 name", "Room", "Gr\xc3\xa9nback.wav", true },
        { "UTF-8 name outside the first plane", "Room", "Cab \xf0\x9f\x8e\xb8.wav", true },
        { "Latin-1 name", "Room", "Gre\xe9nback.wav", false },
        { "Latin-1 folder", "Caf\xe9", "Greenback.wav", false },
        { "UTF-8 sequence cut short", "Room", "Gr\xc3nback.wav", false },
    };

    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto root = folder.getChildFile ("case" + juce::String (index++));
        ASSERT_TRUE (root.createDirectory());

        const auto folderPath = root.getFullPathName().toStdString() + "/" + c.folderBytes;
        const auto path = folderPath + "/" + c.nameBytes;
        // POSIX mkdir and rename take the raw bytes, so the names on disk are exactly these,
        // whatever JUCE would make of them as text.
        ASSERT_EQ (::mkdir (folderPath.c_str(), 0700), 0);
        const auto written = writeImpulseResponse (root.getChildFile ("written.wav"));
        ASSERT_EQ (std::rename (written.getFullPathName().toRawUTF8(), path.c_str()), 0);

        juce::Array<juce::File> listed;
        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*.wav"))
            listed.add (entry.getFile());
        ASSERT_EQ (listed.size(), 1);
        // JUCE's listing must hand back the very same bytes, so the processor receives the path as
        // it is on disk.
        ASSERT_EQ (std::string (listed[0].getFullPathName().toRawUTF8()), path);

        VoltbloomAudioProcessor source;
        // Catches what the load writes to standard error; finish() returns the text searched
        // below.
        StderrCapture capture;
        source.loadImpulseResponse (listed[0]);
        const auto log = capture.finish();

        VoltbloomAudioProcessor restored;
        restore (restored, stateOf (source));

        // Whatever the state keeps comes back byte for byte.
        EXPECT_EQ (std::string (restored.irFilePath.toRawUTF8()), std::string (source.irFilePath.toRawUTF8()));
        EXPECT_EQ (restored.irLoaded.load(), c.kept);

        if (c.kept)
        {
            EXPECT_EQ (std::string (restored.irFilePath.toRawUTF8()), path);
            EXPECT_EQ (restored.irFileName, source.irFileName);
        }
        else
        {
            // Refused like any file that cannot be loaded: the page shows the built-in cabinet, the log says why.
            EXPECT_TRUE (source.irLoaded.load());
            // A refused file leaves the built-in cabinet loaded under this name, with no path to
            // save.
            EXPECT_EQ (source.irFileName, "4 x 12 Cabinet");
            EXPECT_TRUE (source.irFilePath.isEmpty());
            EXPECT_NE (log.find ("IR file not loaded, using the built-in cabinet: " + path + ": its path is not UTF-8 text"),
                       std::string::npos) << log;
        }
    }
}

TEST_F (StateBlockImpulseResponse, BuiltInImpulseResponseIsNeverWritten)
{
    VoltbloomAudioProcessor processor;
    // Preparing loads the built-in impulse response, which the state must still leave out.
    processor.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (processor.irLoaded.load());

    EXPECT_FALSE (textOf (stateOf (processor)).contains ("IRLoader"));
}
