#include "EditorHarness.h"

#include <iostream>

using namespace EditorHarness;

/*  The real page, assembled by the build and embedded in the program, in the real editor's web
    view: it loads through the resource provider, runs its start without an error, forwards its
    timing lines, asks for its own reveal and keeps the window the size of its content. */

namespace
{
    int firstLineIndex (const juce::StringArray& lines, const juce::String& prefix)
    {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].startsWith (prefix))
                return i;

        return -1;
    }

    double millisecondsIn (const juce::String& line, const juce::String& after)
    {
        return line.fromFirstOccurrenceOf (after, false, false).getDoubleValue();
    }

    juce::Rectangle<int> editorBounds (EditorWindow& fixture)
    {
        return onMessageThread ([&] { return fixture.editor().getLocalBounds(); });
    }

    /** Waits for the page's own reveal: its "Layout stable" timing line on the standard error stream. */
    bool waitForPageReveal (EditorWindow& fixture)
    {
        return StderrTap::get().waitForLine (fixture.stderrMark(), [] (const juce::String& l)
                                             { return l.startsWith ("WEBVIEW_TIMING: Layout stable (rAF×2 + 0ms) - revealing GUI @ "); },
                                             30s) >= 0
            && waitUntil ([&] { return fixture.isRevealed(); });
    }
}

TEST (PageInWindowTest, TheRealPageLoadsRunsItsStartAndRevealsItself)
{
    EditorWindow fixture;
    ASSERT_TRUE (waitForPageReveal (fixture)) << "the page never revealed itself";

    auto& tap = StderrTap::get();
    const auto reveal = tap.waitForLine (fixture.stderrMark(), [] (const juce::String& l)
                                         { return l.startsWith ("TIMING: hideLoadingOverlay called - TOTAL LOAD: "); });
    ASSERT_GE (reveal, 0) << "the page never asked for the reveal";
    sleepFor (800ms);

    // The reveal is the page's: its "Layout stable" line comes before the editor hears
    // "hideLoadingOverlay". The editor's fallback must not have ended the splash once the page's
    // scripts were running (on a starved machine the web view's own start can outlast the
    // fallback's fifteen ticks; then the page had no chance to go first).
    const auto lines = tap.linesSince (fixture.stderrMark());
    const auto stableLine = firstLineIndex (lines, "WEBVIEW_TIMING: Layout stable");
    const auto revealLine = firstLineIndex (lines, "TIMING: hideLoadingOverlay called - TOTAL LOAD: ");
    const auto pageRunning = firstLineIndex (lines, "WEBVIEW_TIMING: ");
    const auto fallbackLine = firstLineIndex (lines, "TIMING: Splash complete (timer fallback)");
    EXPECT_GE (stableLine, 0);
    EXPECT_GT (revealLine, stableLine);
    EXPECT_TRUE (fallbackLine < 0 || fallbackLine < pageRunning)
        << "the editor's fallback revealed the page although the page was running";
    if (fallbackLine >= 0)
        std::cout << "[ note     ] the page's scripts started after the fallback's fifteen ticks; it could not reveal first\n";

    // The page came from the embedded table, and its start ran to the end: every step's timing
    // line reached the standard error stream through "logTiming".
    EXPECT_GE (firstLineIndex (lines, "Voltbloom: Serving index.html, size: "), 0);
    EXPECT_EQ (firstLineIndex (lines, "Voltbloom: ERROR - Resource not found: "), -1);
    // (Lines written before the bridge connected reach it only with the load summary, and only
    // when it connected before the load event.)
    for (const auto* label : { "Native timing bridge connected",
                               "Applied hardcoded initial scale: 0.8", "Scale-to-fit setup complete",
                               "Patchbay & spectrum setup complete", "All JS initialization complete",
                               "requestWindowResize() calling C++", "requestWindowResize() returned (took " })
        EXPECT_GE (firstLineIndex (lines, juce::String ("WEBVIEW_TIMING: ") + juce::String (juce::CharPointer_UTF8 (label))), 0) << label;
    EXPECT_EQ (firstLineIndex (lines, "WEBVIEW_TIMING: requestWindowResize failed"), -1);

    // The web view reads the page as windows-1252 whatever its meta charset says; the page is
    // plain ASCII with escapes, so its symbols arrive whole all the same.
    EXPECT_EQ (fixture.read ("document.getElementById('center-toggle').textContent.length"), juce::var (1));

    // In the app the page is never in browser mode, and it shows the markup's start state.
    EXPECT_EQ (fixture.read ("window.__browserStubs === undefined && document.querySelectorAll('.collapsed').length"), juce::var (2));
    EXPECT_EQ (fixture.read ("document.getElementById('zoom-selector-toggle').textContent"), juce::var ("75%"));
    EXPECT_EQ (fixture.read ("document.querySelector('.plugin-container').offsetWidth + 'x' + document.querySelector('.plugin-container').offsetHeight"),
               juce::var ("604x722"));

    // The start's figures: from the editor's construction to the reveal, and from the page's
    // head script to its reveal.
    const auto total = millisecondsIn (lines[revealLine], "TOTAL LOAD: ");
    const auto stable = lines[firstLineIndex (lines, "WEBVIEW_TIMING: Layout stable")];
    const auto pageToReveal = millisecondsIn (stable, " @ ");
    std::cout << "[ figures  ] construction to reveal " << total << " ms; head script to reveal " << pageToReveal << " ms\n";
    for (const auto& line : lines)
        if (line.startsWith ("WEBVIEW_TIMING: ") || line.startsWith ("TIMING: Constructor total"))
            std::cout << "[ timing   ] " << line << "\n";
    EXPECT_GT (total, 0.0);
    EXPECT_GT (pageToReveal, 0.0);
}

TEST (PageInWindowTest, TheWindowFollowsAPanelOpenedFromThePage)
{
    EditorWindow fixture;
    ASSERT_TRUE (waitForPageReveal (fixture));
    sleepFor (500ms);

    const auto start = editorBounds (fixture);
    const auto scale = start.getHeight() / 722.0;
    const auto widthFor = [&] (int natural) { return (int) (scale * natural); };
    ASSERT_EQ (start.getWidth(), widthFor (604)) << "the start's request sized the window to the collapsed page";

    // Opening the circuit panel widens the window by 122 x scale, and the page scales to fit.
    fixture.run ("document.getElementById('center-toggle').click();");
    EXPECT_TRUE (waitUntil ([&] { return fixture.editor().getWidth() == widthFor (726); }, 5s))
        << "width " << editorBounds (fixture).getWidth() << ", expected " << widthFor (726);
    // The panel's width animates for 0.6 s, then the page scales to the wider window.
    fixture.waitForTrue ("document.querySelector('.plugin-container').offsetWidth === 726 && Math.abs(parseFloat("
                         "document.querySelector('.plugin-container').style.transform.replace('scale(', '')) - "
                         + juce::String (scale) + ") < 0.01");
    EXPECT_EQ (editorBounds (fixture), juce::Rectangle<int> (widthFor (726), start.getHeight()));
    EXPECT_EQ (fixture.read ("document.querySelector('.plugin-container').offsetWidth"), juce::var (726));
    const auto transform = fixture.read ("document.querySelector('.plugin-container').style.transform").toString();
    EXPECT_NEAR (transform.fromFirstOccurrenceOf ("scale(", false, false).getDoubleValue(), scale, 0.01) << transform;

    // Opening the patchbay too, then closing both: the window follows each time.
    fixture.run ("document.getElementById('right-toggle').click();");
    EXPECT_TRUE (waitUntil ([&] { return fixture.editor().getWidth() == widthFor (848); }, 5s));
    fixture.run ("document.getElementById('right-toggle').click(); document.getElementById('center-toggle').click();");
    EXPECT_TRUE (waitUntil ([&] { return fixture.editor().getWidth() == widthFor (604); }, 5s))
        << "width " << editorBounds (fixture).getWidth();
    EXPECT_EQ (editorBounds (fixture).getHeight(), start.getHeight());
}

TEST (PageInWindowTest, TheZoomMenuSetsTheWindowToTheNaturalSizeTimesTheZoom)
{
    EditorWindow fixture;
    ASSERT_TRUE (waitForPageReveal (fixture));
    sleepFor (300ms);

    fixture.run ("document.getElementById('zoom-selector-toggle').click();"
                 "document.querySelector('#zoom-selector-menu [data-index=\"1\"]').click();");
    EXPECT_TRUE (waitUntil ([&] { return fixture.editor().getWidth() == 604 && fixture.editor().getHeight() == 722; }, 5s))
        << editorBounds (fixture).toString();
    EXPECT_EQ (fixture.read ("document.getElementById('zoom-selector-toggle').textContent"), juce::var ("100%"));
    // The page rescales once the zoom has settled.
    fixture.waitForTrue ("Math.abs(parseFloat(document.querySelector('.plugin-container').style.transform.replace('scale(', '')) - 1) < 0.01");
    const auto transform = fixture.read ("document.querySelector('.plugin-container').style.transform").toString();
    EXPECT_NEAR (transform.fromFirstOccurrenceOf ("scale(", false, false).getDoubleValue(), 1.0, 0.01) << transform;
}
