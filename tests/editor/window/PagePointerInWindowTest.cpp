#include "EditorHarness.h"

#include <dlfcn.h>

using namespace EditorHarness;

/*  The page's controls driven the way a player drives them: real pointer events that the X server
    delivers to the web view's own window (through the XTEST extension), so the whole road from a
    gesture in the page through the relays and native functions to the processor is exercised. */

namespace
{
    /** The few XTEST calls the tests need, loaded at run time like JUCE loads its X11 symbols. */
    class FakePointer
    {
    public:
        FakePointer()
        {
            x11 = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
            xtst = ::dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
            if (x11 == nullptr || xtst == nullptr)
                return;

            openDisplay = reinterpret_cast<OpenDisplay> (::dlsym (x11, "XOpenDisplay"));
            closeDisplay = reinterpret_cast<CloseDisplay> (::dlsym (x11, "XCloseDisplay"));
            flush = reinterpret_cast<Flush> (::dlsym (x11, "XSync"));
            motion = reinterpret_cast<Motion> (::dlsym (xtst, "XTestFakeMotionEvent"));
            button = reinterpret_cast<Button> (::dlsym (xtst, "XTestFakeButtonEvent"));

            if (openDisplay != nullptr && closeDisplay != nullptr && flush != nullptr && motion != nullptr && button != nullptr)
                display = openDisplay (nullptr);
        }

        ~FakePointer()
        {
            if (display != nullptr) closeDisplay (display);
            if (xtst != nullptr) ::dlclose (xtst);
            if (x11 != nullptr) ::dlclose (x11);
        }

        bool isAvailable() const { return display != nullptr; }

        void moveTo (juce::Point<int> p)
        {
            motion (display, -1, p.x, p.y, 0);
            flush (display, 0);
            sleepFor (15ms);
        }

        void press()   { button (display, 1, 1, 0); flush (display, 0); sleepFor (30ms); }
        void release() { button (display, 1, 0, 0); flush (display, 0); sleepFor (30ms); }

        void click (juce::Point<int> p)
        {
            moveTo (p);
            press();
            release();
        }

        /** Press at from, move to to in small steps (so the page sees every move), release. */
        void drag (juce::Point<int> from, juce::Point<int> to, int steps = 20)
        {
            moveTo (from);
            press();
            for (int i = 1; i <= steps; ++i)
                moveTo (from + (to - from) * i / steps);
            sleepFor (50ms);
            release();
        }

    private:
        using Display = void;
        using OpenDisplay = Display* (*) (const char*);
        using CloseDisplay = int (*) (Display*);
        using Flush = int (*) (Display*, int);
        using Motion = int (*) (Display*, int, int, int, unsigned long);
        using Button = int (*) (Display*, unsigned int, int, unsigned long);

        void* x11 = nullptr;
        void* xtst = nullptr;
        Display* display = nullptr;
        OpenDisplay openDisplay = nullptr;
        CloseDisplay closeDisplay = nullptr;
        Flush flush = nullptr;
        Motion motion = nullptr;
        Button button = nullptr;
    };

    /** The page started, revealed and bound its controls. */
    bool waitForControls (const EditorWindow& fixture)
    {
        // The reveal comes from the loaded page; scripts evaluated while the web view is still
        // navigating to it can go unanswered, so the page is read only from then on.
        if (! waitUntil ([&] { return fixture.isRevealed(); }, 15s) || ! fixture.waitForPage())
            return false;

        for (int attempt = 0; attempt < 200; ++attempt, sleepFor (50ms))
            if (fixture.read ("(window.__timingLog || []).some((l) => l.includes('All JS initialization complete'))").equals (true))
                return true;

        return false;
    }

    /** The centre of a page element on the screen, from its box in the web view's viewport. */
    juce::Point<int> screenCentreOf (const EditorWindow& fixture, const juce::String& id)
    {
        const auto box = fixture.read ("(() => { const r = document.getElementById('" + id + "').getBoundingClientRect();"
                                       " return [r.left + r.width / 2, r.top + r.height / 2, r.width]; })()");
        EXPECT_TRUE (box.isArray() && box.size() == 3 && (double) box[2] > 0.0) << id << " is not on screen";

        const auto origin = onMessageThread ([&] { return fixture.webView().getScreenPosition(); });
        return origin + juce::Point<int> (juce::roundToInt ((double) box[0]), juce::roundToInt ((double) box[1]));
    }

    /** Polls a page expression (from the test thread) until it gives the expected text. */
    bool pageShows (const EditorWindow& fixture, const juce::String& expression, const juce::String& expected)
    {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        juce::String value;

        while (std::chrono::steady_clock::now() < deadline)
        {
            value = fixture.read ("String(" + expression + ")").toString();
            if (value == expected)
                return true;
            sleepFor (30ms);
        }

        ADD_FAILURE() << expression << " shows " << value << ", expected " << expected;
        return false;
    }

    /** A parameter's normalised value; parameters keep it in an atomic, so any thread may read it. */
    float normalised (const EditorWindow& fixture, const char* id)
    {
        return fixture.processor().parameters.getParameter (id)->getValue();
    }
}

//==============================================================================
TEST (PagePointerInWindowTest, DraggingAKnobAndPressingPowerChangeTheProcessor)
{
    FakePointer pointer;
    if (! pointer.isAvailable())
        GTEST_SKIP() << "no X display with the XTEST extension";

    EditorWindow fixture;
    ASSERT_TRUE (waitForControls (fixture));

    // Up is louder: 100 pixels at 0.009 per pixel takes BASS from 5 to the top. Each move
    // snaps to the knob's step, so how the X server groups the moves changes how far a short
    // drag gets; this one goes well past the end to be sure of it.
    ASSERT_FLOAT_EQ (normalised (fixture, "bass"), 0.5f);
    const auto bass = screenCentreOf (fixture, "bass-knob");
    pointer.drag (bass, bass.translated (0, -100), 30);
    EXPECT_TRUE (waitUntil ([&] { return normalised (fixture, "bass") == 1.0f; }, 5s)) << normalised (fixture, "bass");
    // And the knob's picture followed the processor back.
    EXPECT_TRUE (pageShows (fixture, "document.getElementById('bass-knob').getAttribute('aria-valuenow')", "10.0"));

    ASSERT_FLOAT_EQ (normalised (fixture, "bypass"), 0.0f);
    const auto power = screenCentreOf (fixture, "bypass-btn");
    pointer.click (power);
    EXPECT_TRUE (waitUntil ([&] { return normalised (fixture, "bypass") == 1.0f; }, 5s));
    EXPECT_TRUE (pageShows (fixture, "document.getElementById('bypass-btn').classList.contains('active')", "false"));

    pointer.click (power);
    EXPECT_TRUE (waitUntil ([&] { return normalised (fixture, "bypass") == 0.0f; }, 5s));
}

TEST (PagePointerInWindowTest, DraggingACableBetweenTwoJacksSetsTheMatrixCellAndAClickRemovesIt)
{
    FakePointer pointer;
    if (! pointer.isAvailable())
        GTEST_SKIP() << "no X display with the XTEST extension";

    EditorWindow fixture;
    ASSERT_TRUE (waitForControls (fixture));
    auto& processor = fixture.processor();

    // Open the patchbay with a click on its panel button, and let the panel and window settle.
    const auto startWidth = onMessageThread ([&] { return fixture.editor().getWidth(); });
    pointer.click (screenCentreOf (fixture, "right-toggle"));
    ASSERT_TRUE (pageShows (fixture, "document.getElementById('right-panel').classList.contains('collapsed')", "false"));
    ASSERT_TRUE (waitUntil ([&] { return fixture.editor().getWidth() > startWidth; })) << "the window did not widen";
    ASSERT_TRUE (fixture.waitForTrue ("document.getElementById('right-panel').offsetWidth === 182"
                                      " && document.querySelector('.plugin-container').getAnimations({ subtree: true })"
                                      "      .every((a) => !('transitionProperty' in a))"))
        << "the patchbay did not come to rest";

    const auto mark = StderrTap::get().mark();
    pointer.drag (screenCentreOf (fixture, "node-3"), screenCentreOf (fixture, "node-6"));

    EXPECT_GE (StderrTap::get().waitForLine (mark, [] (const juce::String& l) { return l == "ROUTING: CONNECTED 2 -> 5 (activeCount=1)"; }), 0);
    EXPECT_TRUE (waitUntil ([&] { return processor.routingMatrix[2][5].load() && processor.activeCount.load() == 1; }, 5s));
    EXPECT_TRUE (pageShows (fixture, "window._userCables.length", "1"));

    // A click on the middle of the cable (its arrow) takes it out again.
    const auto arrow = fixture.read ("(() => { const r = document.querySelector('.cables-svg .cable-arrow-custom').getBoundingClientRect();"
                                     " return [r.left + r.width / 2, r.top + r.height / 2]; })()");
    ASSERT_TRUE (arrow.isArray() && arrow.size() == 2);
    const auto origin = onMessageThread ([&] { return fixture.webView().getScreenPosition(); });
    pointer.click (origin + juce::Point<int> (juce::roundToInt ((double) arrow[0]), juce::roundToInt ((double) arrow[1])));

    EXPECT_GE (StderrTap::get().waitForLine (mark, [] (const juce::String& l) { return l == "ROUTING: DISCONNECTED 2 -> 5 (activeCount=0)"; }), 0);
    EXPECT_TRUE (waitUntil ([&] { return ! processor.routingMatrix[2][5].load() && processor.activeCount.load() == 0; }, 5s));
    EXPECT_TRUE (pageShows (fixture, "window._userCables.length", "0"));
}
