// The About panel inside the real editor, opened with real pointer input.

#include "PageInApp.h"

using namespace std::chrono_literals;
using EditorHarness::EditorWindow;

TEST (AboutInApp, TheLogoOpensAboutWithTheAppsVersionAndAClickOutsideClosesIt)
{
    ASSERT_TRUE (PointerInput::isAvailable()) << "the X server has no test extension";

    EditorWindow window;
    ASSERT_TRUE (PageInApp::waitForStartUp (window));

    ASSERT_TRUE (PageInApp::waitForPage (window, "document.getElementById('about-version').textContent.includes("
                                                 + juce::JSON::toString (JucePlugin_VersionString) + ")", 5s))
        << "version text: " << window.read ("document.getElementById('about-version').textContent").toString();

    ASSERT_TRUE (PageInApp::click (window, "#logo-btn"));
    ASSERT_TRUE (PageInApp::waitForPage (window, "document.getElementById('about-overlay').classList.contains('visible')", 3s));

    const auto versionShown = PageInApp::screenCentreOf (window, "#about-version");
    ASSERT_TRUE (versionShown.has_value()) << "the version line is not laid out";
    EXPECT_EQ (window.read ("document.getElementById('about-version').textContent").toString(),
               juce::String ("Version ") + JucePlugin_VersionString);

    // A click inside the dialog keeps it; a real click on the dim overlay outside closes it.
    // The overlay hears a click after its target does, so once the target has it the overlay has had its say.
    window.run ("document.getElementById('about-version').addEventListener('click', () => { window.__versionClicks = (window.__versionClicks || 0) + 1; });");
    ASSERT_TRUE (PageInApp::click (window, "#about-version"));
    ASSERT_TRUE (PageInApp::waitForPage (window, "window.__versionClicks === 1", 5s)) << "the click did not reach the version line";
    EXPECT_TRUE (window.read ("document.getElementById('about-overlay').classList.contains('visible')").equals (true));

    const auto outside = PageInApp::screenCentreOf (window, "#about-overlay");
    ASSERT_TRUE (outside.has_value());
    const auto dialogBottom = window.read ("document.querySelector('.about-dialog').getBoundingClientRect().bottom");
    const auto origin = EditorHarness::onMessageThread ([&] { return window.webView().getScreenPosition(); });
    ASSERT_TRUE (PointerInput::clickAt (outside->x, origin.y + juce::roundToInt ((double) dialogBottom) + 20));
    EXPECT_TRUE (PageInApp::waitForPage (window, "!document.getElementById('about-overlay').classList.contains('visible')", 3s));
}
