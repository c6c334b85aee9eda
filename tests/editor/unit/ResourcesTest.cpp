/*
 * Checks the generated BinaryData table: the order of its identifiers and original file names, how
 * lookup by name behaves, and what each embedded file contains. The lookup's hash rule is
 * reimplemented in resourceHash, so the test can pin its check values and show that two different
 * keys with the same hash reach the same resource. The cabinet WAV is parsed twice. A hand-written
 * RIFF chunk walk with little-endian readers covers the layout, and JUCE's WavAudioFormat reads
 * the samples. Both must agree on format and length.
 */
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "BinaryData.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // One expected lookup result; a null expectedData means getNamedResource must return nullptr
    // and set size to 0.
    struct Lookup
    {
        const char* name;
        const char* expectedData; // nullptr: not found
        int expectedSize;
    };

    /** The hash rule of the lookup, with each byte taken as a signed 8-bit value. */
    juce::uint32 resourceHash (const char* text)
    {
        // For "ab" this gives 97, then 97 * 31 + 98 = 3105; the arithmetic is unsigned, so it
        // wraps modulo 2^32, and through the casts a byte above 127 adds a value near 2^32.
        juce::uint32 h = 0;
        for (; *text != 0; ++text)
            h = h * 31u + (juce::uint32) (juce::int32) (signed char) *text;
        return h;
    }

    juce::uint32 readLE32 (const char* p)
    {
        juce::uint32 v = 0;
        // memcpy avoids unaligned reads from the byte array, and the swap turns the file's
        // little-endian bytes into host order, so bytes 44 AC 00 00 give 44100.
        std::memcpy (&v, p, 4);
        return juce::ByteOrder::swapIfBigEndian (v);
    }

    juce::uint16 readLE16 (const char* p)
    {
        juce::uint16 v = 0;
        std::memcpy (&v, p, 2);
        return juce::ByteOrder::swapIfBigEndian (v);
    }
}

TEST (Resources, TableListsIdentifiersAndFileNamesInOrder)
{
    const std::vector<std::pair<std::string, std::string>> expected {
        { "index_html", "index.html" },
        { "index_js", "index.js" },
        { "check_native_interop_js", "check_native_interop.js" },
        { "orvelaudiologo_png", "orvel-audio-logo.png" },
        { "_2_x_12_CABINET_WAV", "2 x 12 CABINET.WAV" },
        { "VB_icon_logo_sm_png", "VB icon logo sm.png" },
    };

    // Asserting the count first guards the indexed reads of both arrays in the loop.
    ASSERT_EQ (BinaryData::namedResourceListSize, (int) expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (BinaryData::namedResourceList[i], expected[i].first) << i;
        EXPECT_EQ (BinaryData::originalFilenames[i], expected[i].second) << i;
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (expected[i].first.c_str()), expected[i].second.c_str());
    }

    // Lookup by file name, by upper-case identifier or by empty text gives nullptr rather than any
    // fallback.
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("index.html"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("INDEX_HTML"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (""), nullptr);
}

TEST (Resources, LookupFindsIdentifiersOnly)
{
    const Lookup cases[] {
        { "index_html", BinaryData::index_html, BinaryData::index_htmlSize },
        { "index_js", BinaryData::index_js, BinaryData::index_jsSize },
        { "check_native_interop_js", BinaryData::check_native_interop_js, BinaryData::check_native_interop_jsSize },
        { "orvelaudiologo_png", BinaryData::orvelaudiologo_png, BinaryData::orvelaudiologo_pngSize },
        { "_2_x_12_CABINET_WAV", BinaryData::_2_x_12_CABINET_WAV, 13507 },
        { "VB_icon_logo_sm_png", BinaryData::VB_icon_logo_sm_png, BinaryData::VB_icon_logo_sm_pngSize },
        // File names, letter case and empty text are not keys.
        { "index.html", nullptr, 0 },
        { "2 x 12 CABINET.WAV", nullptr, 0 },
        { "orvel-audio-logo.png", nullptr, 0 },
        { "INDEX_HTML", nullptr, 0 },
        { "_2_x_12_cabinet_wav", nullptr, 0 },
        { "", nullptr, 0 },
    };

    for (const auto& c : cases)
    {
        // Starting at -1 catches a lookup that leaves size untouched, on hits and on misses alike.
        int size = -1;
        const auto* data = BinaryData::getNamedResource (c.name, size);
        EXPECT_EQ (data, c.expectedData) << '"' << c.name << '"';
        EXPECT_EQ (size, c.expectedSize) << '"' << c.name << '"';
    }

    int size = -1;
    // A null name is accepted and still reports size 0.
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (Resources, HashRuleMatchesItsCheckValues)
{
    EXPECT_EQ (resourceHash ("index_html"), 746801912u);
    EXPECT_EQ (resourceHash ("index_js"), 112508886u);
    EXPECT_EQ (resourceHash ("check_native_interop_js"), 604524220u);
    EXPECT_EQ (resourceHash ("_2_x_12_CABINET_WAV"), 3599830234u);

    // Only the hash selects: raising one byte by 1 and lowering the next by 31 keeps the hash,
    // so "index_htnM" finds the page.
    std::string twin = "index_html";
    // The change at byte 8 is multiplied by 31 once more before byte 9 is added, so +1 * 31 and
    // -31 cancel; 'm' becomes 'n' and 'l' becomes 'M'.
    twin[8] = (char) (twin[8] + 1);
    twin[9] = (char) (twin[9] - 31);
    ASSERT_EQ (resourceHash (twin.c_str()), 746801912u);
    int size = 0;
    EXPECT_EQ (BinaryData::getNamedResource (twin.c_str(), size), BinaryData::index_html);
    EXPECT_EQ (size, BinaryData::index_htmlSize);
}

TEST (Resources, PageAndBridgeScriptsHaveTheirKinds)
{
    EXPECT_EQ (std::string (BinaryData::index_html, 15), "<!DOCTYPE html>");

    const juce::String bridge (juce::CharPointer_UTF8 (BinaryData::index_js), (size_t) BinaryData::index_jsSize);
    EXPECT_TRUE (bridge.contains ("./check_native_interop.js"));
    // Only the text between the last "export {" and the next "}" is searched, so the four names
    // must be in the final export list and not just anywhere in the script.
    const auto exported = bridge.fromLastOccurrenceOf ("export {", false, false).upToFirstOccurrenceOf ("}", false, false);
    for (const auto* name : { "getNativeFunction", "getSliderState", "getToggleState", "getComboBoxState" })
        EXPECT_TRUE (exported.contains (name)) << name;

    const juce::String interop (juce::CharPointer_UTF8 (BinaryData::check_native_interop_js),
                                (size_t) BinaryData::check_native_interop_jsSize);
    EXPECT_TRUE (interop.contains ("__JUCE__"));

    // The eight-byte PNG signature, checked at the start of both images.
    const unsigned char pngSignature[] { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    for (const auto* png : { BinaryData::orvelaudiologo_png, BinaryData::VB_icon_logo_sm_png })
        EXPECT_EQ (std::memcmp (png, pngSignature, sizeof (pngSignature)), 0);
}

TEST (Resources, CabinetImpulseResponseHasItsChunkLayout)
{
    const auto* wav = BinaryData::_2_x_12_CABINET_WAV;
    ASSERT_EQ (BinaryData::_2_x_12_CABINET_WAVSize, 13507);

    EXPECT_EQ (std::string (wav, 4), "RIFF");
    // The RIFF size counts everything after its own 8-byte header: 13507 - 8 = 13499.
    EXPECT_EQ (readLE32 (wav + 4), 13507u - 8u);
    EXPECT_EQ (std::string (wav + 8, 4), "WAVE");

    struct Chunk
    {
        std::string id;
        juce::uint32 size;
        int offset;
    };
    std::vector<Chunk> chunks;
    // The walk starts at byte 12, after the RIFF header and the WAVE tag, and stops once fewer
    // than 8 bytes are left for a chunk header.
    for (int offset = 12; offset + 8 <= BinaryData::_2_x_12_CABINET_WAVSize;)
    {
        const auto size = readLE32 (wav + offset + 4);
        chunks.push_back ({ std::string (wav + offset, 4), size, offset + 8 });
        // An odd size adds one pad byte: offsets run 12, 48, 72, 4088, then 4088 + 8 + 9411 + 1 =
        // 13508, which ends the loop because the data ends at 13507.
        offset += 8 + (int) size + (int) (size & 1);
    }

    ASSERT_EQ (chunks.size(), 4u);
    const std::pair<const char*, juce::uint32> layout[] { { "JUNK", 28 }, { "fmt ", 16 }, { "FLLR", 4008 }, { "data", 9411 } };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (chunks[i].id, layout[i].first);
        EXPECT_EQ (chunks[i].size, layout[i].second) << layout[i].first;
    }

    // chunks[1] is the fmt chunk, and its offset already points past the 8-byte header.
    const auto* fmt = wav + chunks[1].offset;
    EXPECT_EQ (readLE16 (fmt), 1);           // PCM
    EXPECT_EQ (readLE16 (fmt + 2), 1);       // mono
    EXPECT_EQ (readLE32 (fmt + 4), 44100u);
    // Byte rate is the sample rate times the 3-byte frame: 132300.
    EXPECT_EQ (readLE32 (fmt + 8), 44100u * 3u);
    EXPECT_EQ (readLE16 (fmt + 12), 3);
    EXPECT_EQ (readLE16 (fmt + 14), 24);

    // 9411 / 3 frames, and JUCE's wave reader (which the convolution uses) agrees.
    juce::WavAudioFormat format;
    // The false makes the stream read the embedded bytes in place rather than copy them, and the
    // true lets the reader take ownership of the stream.
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::MemoryInputStream (wav, (size_t) BinaryData::_2_x_12_CABINET_WAVSize, false), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 3137);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->bitsPerSample, 24u);

    juce::AudioBuffer<float> samples (1, 3137);
    // Reads all frames into channel 0 from the reader's left channel only, which suits a mono
    // file.
    ASSERT_TRUE (reader->read (&samples, 0, 3137, 0, true, false));
    // A peak above 0.1 rules out a file with a correct header but silent samples.
    EXPECT_GT (samples.getMagnitude (0, 0, 3137), 0.1f);
}
