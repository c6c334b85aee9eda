/*
 * Checks the text that the editor sends to its page. A shared table of names is passed through
 * both ScriptTextEscaper forms, then through irStatusReply and parsed back, so every case is
 * checked both for its exact escaped text and for a lossless round trip. The remaining tests fix
 * the exact script and reply texts built by PageMessages, including how they print numbers and the
 * order of their JSON members.
 */
#include <gtest/gtest.h>

#include "PageMessages.h"
#include "ScriptTextEscaper.h"

#include <array>

namespace
{
    // Builds the expected and input strings from UTF-8 bytes, so multi-byte literals compare as
    // whole characters rather than as single bytes.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // Each case gives an input and its expected body in both forms. The JSON form escapes double
    // quotes but not apostrophes, and the script form does the reverse; both double backslashes
    // and escape control characters.
    struct EscapeCase
    {
        const char* input;    // UTF-8
        const char* json;     // body of the JSON string
        const char* script;   // body of the apostrophe-quoted script string
    };

    // Worked case: input a, backslash, apostrophe, b becomes, in script form, a, three
    // backslashes, apostrophe, b. The doubled backslash comes first and the apostrophe's own
    // escape follows, so the quote cannot close the string. The empty case must stay empty in both
    // forms.
    const EscapeCase escapeCases[] = {
        { "4 x 12 Cabinet", "4 x 12 Cabinet", "4 x 12 Cabinet" },
        { "Bob's IR.wav", "Bob's IR.wav", "Bob\\'s IR.wav" },
        { "My \"Best\" IR", "My \\\"Best\\\" IR", "My \"Best\" IR" },
        { "C:\\IRs\\room.wav", "C:\\\\IRs\\\\room.wav", "C:\\\\IRs\\\\room.wav" },
        { "a\\'b", "a\\\\'b", "a\\\\\\'b" },  // a backslash cannot swallow the escape of the quote
        { "line\nbreak\r\ttab", "line\\nbreak\\r\\ttab", "line\\nbreak\\r\\ttab" },
        { "bell\x07" "end", "bell\\u0007end", "bell\\u0007end" },
        { "sep\xe2\x80\xa8para\xe2\x80\xa9", "sep\\u2028para\\u2029", "sep\\u2028para\\u2029" },
        { "'); alert(1); ('", "'); alert(1); ('", "\\'); alert(1); (\\'" },
        { "\"}; alert(1); {\"", "\\\"}; alert(1); {\\\"", "\"}; alert(1); {\"" },
        { "Gr\xc3\xbc\xc3\x9f Gott \xe6\x9d\xb1\xe4\xba\xac", "Gr\xc3\xbc\xc3\x9f Gott \xe6\x9d\xb1\xe4\xba\xac", "Gr\xc3\xbc\xc3\x9f Gott \xe6\x9d\xb1\xe4\xba\xac" },
        { "", "", "" },
    };
}

TEST (ScriptTextEscaperTest, NamesCannotLeaveTheirStringAndOrdinaryNamesStayAsTheyAre)
{
    for (const auto& c : escapeCases)
    {
        // Failures print the offending input, since all cases run in one test.
        SCOPED_TRACE (c.input);
        EXPECT_EQ (ScriptTextEscaper::forJsonString (utf8 (c.input)), utf8 (c.json));
        EXPECT_EQ (ScriptTextEscaper::forQuotedScriptString (utf8 (c.input)), utf8 (c.script));
    }
}

TEST (ScriptTextEscaperTest, JsonRepliesParseBackToTheExactName)
{
    for (const auto& c : escapeCases)
    {
        SCOPED_TRACE (c.input);
        // The name is parsed back out of the JSON reply, so any lost or extra escape shows up as a
        // mismatch even where the exact text above passed.
        const auto reply = PageMessages::irStatusReply (true, utf8 (c.input));

        juce::var parsed;
        ASSERT_TRUE (juce::JSON::parse (reply, parsed).wasOk()) << reply;
        EXPECT_EQ (parsed["fileName"].toString(), utf8 (c.input));
        EXPECT_TRUE ((bool) parsed["loaded"]);
    }
}

TEST (PageMessagesTest, PushScriptsHaveTheExactTextsAndNumberForms)
{
    // Meter levels are printed in fixed form with six decimals; voltage and autogain values are
    // plain integers.
    EXPECT_EQ (PageMessages::meters (-60.0f, -12.5f, 0.0f, 3.25f),
               "if (typeof window.updateMeters === 'function') { window.updateMeters(-60.000000, -12.500000, 0.000000, 3.250000); }");

    EXPECT_EQ (PageMessages::voltageMeters (120, 480, -3),
               "if (typeof window.updateVoltageMeters === 'function') { window.updateVoltageMeters(120, 480, -3); }");

    EXPECT_EQ (PageMessages::autogainStatus (2),
               "if (typeof window.updateAutogainStatus === 'function') { window.updateAutogainStatus(2); }");
}

TEST (PageMessagesTest, SpectrumCarriesAllBandsInTheDefaultNumberForm)
{
    std::array<float, 31> bands;
    bands.fill (-60.0f);
    bands[1] = 0.5f;
    bands[2] = -12.25f;
    bands[3] = 1.0e-7f;
    bands[4] = 123456789.0f;
    // Bands use six significant digits, so a large value goes to exponent form, 1e-7 prints as
    // 1e-07, and the widened 0.1 still prints as 0.1.
    bands[5] = 0.1f;  // widened to double it is 0.100000001490116
    bands[30] = -3.0f;

    const auto script = PageMessages::spectrum (bands.data(), (int) bands.size());

    const juce::String prefix ("if (typeof window.updateSpectrum === 'function') { window.updateSpectrum([");
    const juce::String suffix ("]); }");
    ASSERT_TRUE (script.startsWith (prefix)) << script;
    ASSERT_TRUE (script.endsWith (suffix)) << script;

    // The text between the brackets must be commas and numbers only, one entry for each of the 31
    // bands.
    const auto list = script.substring (prefix.length(), script.length() - suffix.length());
    EXPECT_FALSE (list.containsChar (' '));

    const auto values = juce::StringArray::fromTokens (list, ",", {});
    ASSERT_EQ (values.size(), 31);
    EXPECT_EQ (values[0], "-60");
    EXPECT_EQ (values[1], "0.5");
    EXPECT_EQ (values[2], "-12.25");
    EXPECT_EQ (values[3], "1e-07");
    EXPECT_EQ (values[4], "1.23457e+08");
    EXPECT_EQ (values[5], "0.1");
    EXPECT_EQ (values[30], "-3");
}

TEST (PageMessagesTest, ImpulseResponseTextsQuoteTheFileNameSafely)
{
    // With no file, the call still passes an empty quoted string, so the page function always gets
    // two arguments.
    EXPECT_EQ (PageMessages::irStatusCall (false, {}),
               "if (typeof window.updateIRStatus === 'function') { window.updateIRStatus(false, ''); }");

    EXPECT_EQ (PageMessages::irStatusCall (true, "Bob's IR.wav"),
               "if (typeof window.updateIRStatus === 'function') { window.updateIRStatus(true, 'Bob\\'s IR.wav'); }");

    // The backslash is doubled and the apostrophe escaped, so the closing bracket and the
    // following call stay inside the quoted string.
    EXPECT_EQ (PageMessages::irStatusCall (true, "a\\'); evil(); //"),
               "if (typeof window.updateIRStatus === 'function') { window.updateIRStatus(true, 'a\\\\\\'); evil(); //'); }");

    // Replies are compact JSON with loaded before fileName; in this form only the double quotes in
    // the name are escaped.
    EXPECT_EQ (PageMessages::irStatusReply (true, "4 x 12 Cabinet"), "{\"loaded\":true,\"fileName\":\"4 x 12 Cabinet\"}");
    EXPECT_EQ (PageMessages::irStatusReply (false, {}), "{\"loaded\":false,\"fileName\":\"\"}");
    EXPECT_EQ (PageMessages::irStatusReply (true, "My \"Best\" IR.wav"),
               "{\"loaded\":true,\"fileName\":\"My \\\"Best\\\" IR.wav\"}");
}

TEST (PageMessagesTest, PluginInfoHasFiveMembersInOrderWithoutSpaces)
{
    // The five members come in a fixed order and with no spaces, matching the order of the
    // arguments.
    EXPECT_EQ (PageMessages::pluginInfoReply ("Voltbloom", "1.0.63", "Orvel Audio", "https://orvelaudio.example/voltbloom", "2026"),
               "{\"name\":\"Voltbloom\",\"version\":\"1.0.63\",\"company\":\"Orvel Audio\","
               "\"website\":\"https://orvelaudio.example/voltbloom\",\"year\":\"2026\"}");

    // The year is taken as the last field of a month, day and year text, also when a single-digit
    // day leaves two spaces before it.
    EXPECT_EQ (PageMessages::yearOfBuildDate ("Mar  3 2026"), "2026");
    EXPECT_EQ (PageMessages::yearOfBuildDate ("Dec 31 1999"), "1999");
}
