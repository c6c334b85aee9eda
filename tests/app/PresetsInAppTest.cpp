// The PRESET menu inside the real editor, driven with real pointer input.

#include "PageInApp.h"

using namespace std::chrono_literals;
using EditorHarness::EditorWindow;

namespace
{
    float normalisedValue (VoltbloomAudioProcessor& processor, const juce::String& id)
    {
        return EditorHarness::onMessageThread ([&] { return processor.parameters.getParameter (id)->getValue(); });
    }

    // Lists each enabled routing cell as source>destination, walking sources and then destinations
    // in index order, so the joined text comes out sorted: cells (2,5) and (4,7) give 2>5 4>7.
    juce::StringArray enabledCells (VoltbloomAudioProcessor& processor)
    {
        juce::StringArray cells;

        for (size_t source = 0; source < processor.routingMatrix.size(); ++source)
            for (size_t destination = 0; destination < processor.routingMatrix[source].size(); ++destination)
                if (processor.routingMatrix[source][destination].load())
                    cells.add (juce::String ((int) source) + ">" + juce::String ((int) destination));

        return cells;
    }
}

TEST (PresetsInApp, PickingNodeChaosWithThePointerLoadsItAndDrawsItsCables)
{
    ASSERT_TRUE (PointerInput::isAvailable()) << "the X server has no test extension";

    EditorWindow window;
    ASSERT_TRUE (PageInApp::waitForStartUp (window));
    auto& processor = window.processor();

    // The test needs a start with no cable, so the count of two checked later can only come from
    // the preset.
    ASSERT_TRUE (enabledCells (processor).isEmpty());
    ASSERT_TRUE (PageInApp::click (window, "#preset-selector-toggle"));
    ASSERT_TRUE (PageInApp::waitForPage (window, "document.getElementById('preset-dropdown').classList.contains('open')", 3s))
        << "the menu did not open under a real click";

    // The item with data-index 5 is the preset whose name the toggle is expected to show
    // afterwards.
    ASSERT_TRUE (PageInApp::click (window, "#preset-selector-menu .custom-dropdown-item[data-index='5']"));

    // The matrix is polled rather than read once, since the processor may change it some time
    // after the click.
    ASSERT_TRUE (EditorHarness::waitUntil ([&] { return enabledCells (processor).size() == 2; }, 5s));
    EXPECT_EQ (enabledCells (processor).joinIntoString (" "), "2>5 4>7");
    EXPECT_EQ (processor.activeCount.load(), 2);
    // Volume and gain are compared on the normalised 0 to 1 scale within 0.006; autogain must be
    // exactly on.
    EXPECT_NEAR (normalisedValue (processor, "master_volume"), 0.35f, 0.006f);
    EXPECT_NEAR (normalisedValue (processor, "preamp_gain"), 0.5f, 0.006f);
    EXPECT_EQ (normalisedValue (processor, "autogain"), 1.0f);

    EXPECT_EQ (window.read ("document.getElementById('preset-selector-toggle').textContent").toString(), "Node Chaos");
    EXPECT_FALSE (window.read ("document.getElementById('preset-dropdown').classList.contains('open')").equals (true));

    const auto cablesExpression = "Array.from(document.querySelectorAll('.cables-svg g'))"
                                  ".map((g) => g.dataset.source + '>' + g.dataset.target).sort().join(' ')";
    // The page numbers nodes one above the matrix indices: cell 2>5 is drawn as node-3>node-6 and
    // 4>7 as node-5>node-8. Sorting makes the order in which cables are drawn irrelevant.
    ASSERT_TRUE (PageInApp::waitForPage (window, cablesExpression + juce::String (" === 'node-3>node-6 node-5>node-8'"), 5s))
        << "cables drawn: " << window.read (cablesExpression).toString();
    // Both drawn cables must carry the preset-cable class, and no other element of that class may
    // be in the SVG.
    EXPECT_EQ (window.read ("document.querySelectorAll('.cables-svg .preset-cable').length").toString(), "2");
}
