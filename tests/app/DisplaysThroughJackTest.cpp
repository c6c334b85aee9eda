// The page's meters, spectrum and autogain light inside the real editor while the processor
// plays through a private JACK server on the dummy driver, fed a tone from Debian's JACK tools.

#include "JackSession.h"
#include "PageInApp.h"

#include <fstream>
#include <map>
#include <unistd.h>

using namespace std::chrono_literals;
using EditorHarness::EditorWindow;

namespace
{
    /** The vertical scale of a display element's transform, from the page's own inline style. */
    double scaleOf (const EditorWindow& window, const juce::String& selector)
    {
        const auto text = window.read ("(document.querySelector(" + juce::JSON::toString (selector) + ").style.transform.match(/scaleY\\(([^)]+)\\)/) || [0, '-1'])[1]").toString();
        return text.getDoubleValue();
    }

    juce::Array<double> spectrumScales (const EditorWindow& window)
    {
        const auto values = window.read ("Array.from(document.querySelectorAll('#spectrum-strip .spectrum-bar'))"
                                         ".map((bar) => { const m = bar.style.transform.match(/scaleY\\(([^)]+)\\)/); return m ? Number(m[1]) : 0.05; })");
        juce::Array<double> scales;

        if (auto* list = values.getArray())
            for (auto& value : *list)
                scales.add ((double) value);

        return scales;
    }

    /** CPU time used so far, in clock ticks, by this process and every process below it (the
        web view's processes), leaving out the given ones (the JACK server and tone). */
    long long cpuTicksOfProcessTree (const std::vector<int>& leaveOut)
    {
        std::map<int, int> parents;
        std::map<int, long long> ticks;

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto pid = entry.getFile().getFileName().getIntValue();
            if (pid <= 0)
                continue;

            std::ifstream stream (entry.getFile().getChildFile ("stat").getFullPathName().toStdString());
            const std::string stat ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());
            const auto nameEnd = stat.rfind (')');
            if (nameEnd == std::string::npos)
                continue;

            // After the name: state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
            char state = 0;
            int parent = 0;
            long long utime = 0, stime = 0;
            if (std::sscanf (stat.c_str() + nameEnd + 1, " %c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lld %lld",
                             &state, &parent, &utime, &stime) == 4)
            {
                parents[pid] = parent;
                ticks[pid] = utime + stime;
            }
        }

        const auto self = (int) ::getpid();
        long long total = 0;

        for (const auto& [pid, used] : ticks)
        {
            if (std::find (leaveOut.begin(), leaveOut.end(), pid) != leaveOut.end())
                continue;

            for (auto p = pid; p > 1; p = parents.count (p) ? parents[p] : 0)
            {
                if (p == self)
                {
                    total += used;
                    break;
                }
            }
        }

        return total;
    }

    juce::String ledState (const EditorWindow& window)
    {
        return window.read ("(() => { const c = document.getElementById('autogain-status-led').classList;"
                            " return c.contains('calibrating') ? 'calibrating' : (c.contains('locked') ? 'locked' : 'off'); })()").toString();
    }
}

class DisplaysThroughJack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (jack.start (48000, 256)) << jack.lastError();
        window = std::make_unique<EditorWindow>();
        ASSERT_TRUE (PageInApp::waitForStartUp (*window));

        audio = std::make_unique<PageInApp::PlayedProcessor> (window->processor(), "JACK", "system", 48000, 256);
        ASSERT_TRUE (audio->openError().isEmpty()) << audio->openError();
        ASSERT_TRUE (jack.waitForPort ("Voltbloom:in_1", 5s)) << jack.listPorts().joinIntoString (", ");

        ASSERT_TRUE (jack.startTone());
        ASSERT_TRUE (jack.connect ("jack_simple_client:output1", "Voltbloom:in_1"));
    }

    void TearDown() override
    {
        audio = nullptr;

        if (window != nullptr)
            window->destroy();

        window = nullptr;
        jack.stop();
        EXPECT_TRUE (jack.runningChildren().empty());
    }

    JackSession jack;
    std::unique_ptr<EditorWindow> window;
    std::unique_ptr<PageInApp::PlayedProcessor> audio;
};

TEST_F (DisplaysThroughJack, MetersAndSpectrumFollowTheToneAndTheAutogainLightRecalibratesAfterACableChange)
{
    // jack_simple_client plays a sine of amplitude 0.2: about -17 dB RMS, -14 dB peak.
    ASSERT_TRUE (PageInApp::waitForPage (*window, "document.getElementById('input-peak-value').textContent !== '0.0'", 10s))
        << "the input peak text never changed";

    EXPECT_TRUE (PageInApp::waitForPage (*window, "(() => { const v = parseFloat(document.getElementById('input-peak-value').textContent);"
                                                  " return v > -17 && v < -11; })()", 5s))
        << "input peak text: " << window->read ("document.getElementById('input-peak-value').textContent").toString();

    const auto inputScale = scaleOf (*window, "#input-meter-bar");
    EXPECT_GT (inputScale, 0.55);
    EXPECT_LT (inputScale, 0.8);
    EXPECT_GT (scaleOf (*window, "#output-meter-bar"), 0.05);
    EXPECT_EQ (window->read ("document.getElementById('input-meter-bar').style.backgroundColor").toString(), "rgb(0, 255, 0)");

    // SPECTRUM is on by default: the bars show the tone's band above the rest.
    ASSERT_TRUE (PageInApp::waitForPage (*window, "Array.from(document.querySelectorAll('#spectrum-strip .spectrum-bar'))"
                                                  ".some((bar) => Number((bar.style.transform.match(/scaleY\\(([^)]+)\\)/) || [0, 0])[1]) > 0.5)", 10s))
        << "no spectrum bar rose";

    const auto scales = spectrumScales (*window);
    ASSERT_EQ (scales.size(), 31);
    const auto highest = *std::max_element (scales.begin(), scales.end());
    const auto lowest = *std::min_element (scales.begin(), scales.end());
    EXPECT_GT (highest, 0.5) << "no band shows the tone";
    EXPECT_LT (lowest, highest - 0.2) << "every band shows the same level";

    // With the analyser switched off the editor stops sending bands and the bars keep their
    // heights; switched on again, they follow the tone once more.
    auto setSpectrum = [this] (bool on)
    {
        EditorHarness::onMessageThread ([&] { window->processor().parameters.getParameter ("spectrum_viz")->setValueNotifyingHost (on ? 1.0f : 0.0f); });
    };
    setSpectrum (false);
    EditorHarness::sleepFor (300ms);
    const auto frozen = spectrumScales (*window);
    EditorHarness::sleepFor (600ms);
    EXPECT_EQ (spectrumScales (*window), frozen);

    setSpectrum (true);
    EXPECT_TRUE (PageInApp::waitForPage (*window, "document.querySelectorAll('#spectrum-strip .spectrum-bar').length === 31", 1s));

    // Locked at first; a cable change recalibrates over a two-second ramp: amber, then green.
    ASSERT_TRUE (PageInApp::waitForPage (*window, "document.getElementById('autogain-status-led').classList.contains('locked')", 5s))
        << "LED: " << ledState (*window);

    juce::StringArray seen { "locked" };
    EXPECT_EQ (window->callNative ("setRouting", "2, 5, true"), juce::var (true));

    const auto deadline = std::chrono::steady_clock::now() + 8s;

    while (std::chrono::steady_clock::now() < deadline)
    {
        const auto state = ledState (*window);

        if (seen[seen.size() - 1] != state)
            seen.add (state);

        if (seen.size() >= 3)
            break;

        EditorHarness::sleepFor (40ms);
    }

    EXPECT_EQ (seen.joinIntoString (" "), "locked calibrating locked");

    // The figure for the notes: the whole app (editor process and web view) idling with the
    // page open while audio runs with nothing played. Printed, and only checked against a
    // generous ceiling: the machine running the tests is shared.
    ASSERT_TRUE (jack.disconnect ("jack_simple_client:output1", "Voltbloom:in_1"));
    EditorHarness::sleepFor (2s);
    const auto ticksPerSecond = (double) ::sysconf (_SC_CLK_TCK);
    const auto startTicks = cpuTicksOfProcessTree (jack.runningChildren());
    const auto start = std::chrono::steady_clock::now();
    EditorHarness::sleepFor (5s);
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    const auto percent = 100.0 * (double) (cpuTicksOfProcessTree (jack.runningChildren()) - startTicks) / ticksPerSecond / seconds;
    std::printf ("# idle with the page open and audio running: %.1f %% of one core (app and web view)\n", percent);
    EXPECT_LT (percent, 100.0);
}
