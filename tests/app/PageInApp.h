#pragma once

#include "EditorHarness.h"
#include "PointerInput.h"

#include <juce_audio_utils/juce_audio_utils.h>

/**
    Helpers for driving the page inside the real editor: where an element of the page lies on
    the X screen, real clicks on it, and the processor played by a real audio device.
*/
namespace PageInApp
{
    using namespace std::chrono_literals;

    /** A point of the first element matching a CSS selector where a click reaches that
        element (its centre when nothing covers it), in X screen pixels; nothing when no such
        element is laid out and exposed. */
    inline std::optional<juce::Point<int>> screenCentreOf (const EditorHarness::EditorWindow& window,
                                                           const juce::String& selector)
    {
        const auto box = window.read ("(() => { const e = document.querySelector(" + juce::JSON::toString (selector) + ");"
                                      " if (!e) return null; const r = e.getBoundingClientRect();"
                                      " if (r.width <= 0 || r.height <= 0) return null;"
                                      " const y = r.top + r.height / 2;"
                                      " const reaches = (x) => { const hit = document.elementFromPoint(x, y); return hit === e || e.contains(hit); };"
                                      " const xs = [r.left + r.width / 2];"
                                      " for (let f = 0.1; f < 0.95; f += 0.1) xs.push(r.left + r.width * f);"
                                      " const x = xs.find(reaches);"
                                      " return x === undefined ? null : { x, y }; })()", 5s);

        if (! box.isObject())
            return std::nullopt;

        return EditorHarness::onMessageThread ([&]
        {
            const auto logical = window.webView().getScreenPosition().toFloat()
                               + juce::Point<float> ((float) (double) box["x"], (float) (double) box["y"]);
            return juce::Desktop::getInstance().getDisplays().logicalToPhysical (logical).roundToInt();
        });
    }

    /** A real pointer click on the centre of the element. */
    inline bool click (const EditorHarness::EditorWindow& window, const juce::String& selector)
    {
        const auto point = screenCentreOf (window, selector);
        return point.has_value() && PointerInput::clickAt (point->x, point->y);
    }

    /** Waits until a page expression is true. */
    inline bool waitForPage (const EditorHarness::EditorWindow& window, const juce::String& condition,
                             std::chrono::milliseconds timeout = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;

        while (std::chrono::steady_clock::now() < deadline)
        {
            // A busy web view may not answer for a while: only the whole wait counts as a failure.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
            if (window.read ("!!(" + condition + ")", std::max (left, std::chrono::milliseconds (1000))).equals (true))
                return true;

            EditorHarness::sleepFor (30ms);
        }

        return false;
    }

    /** The page has run its whole start-up, the About panel's set-up included. The web view
        can take seconds to start on a busy machine, so this waits for the reveal first. */
    inline bool waitForStartUp (const EditorHarness::EditorWindow& window)
    {
        if (! EditorHarness::waitUntil ([&] { return window.isRevealed(); }, 30s))
            return false;

        return waitForPage (window, "location.href.startsWith('juce://juce.backend/') && document.readyState === 'complete'"
                                    " && (window.__timingLog || []).some((line) => line.includes('All JS initialization complete'))"
                                    " && typeof window.updateMeters === 'function' && typeof window.updateIRStatus === 'function'", 30s);
    }

    /** The window's processor played by an audio device of the given type, as the standalone
        app plays it. */
    class PlayedProcessor final
    {
    public:
        PlayedProcessor (juce::AudioProcessor& processorToPlay, const juce::String& deviceType,
                         const juce::String& deviceName, int sampleRate, int blockSize)
        {
            error = EditorHarness::onMessageThread ([&]
            {
                juce::XmlElement setup ("DEVICESETUP");
                setup.setAttribute ("deviceType", deviceType);
                setup.setAttribute ("audioInputDeviceName", deviceName);
                setup.setAttribute ("audioOutputDeviceName", deviceName);
                setup.setAttribute ("audioDeviceRate", sampleRate);
                setup.setAttribute ("audioDeviceBufferSize", blockSize);

                auto result = devices.initialise (1, 2, &setup, false);

                auto* device = devices.getCurrentAudioDevice();
                if (result.isEmpty() && (device == nullptr || device->getTypeName() != deviceType))
                    result = "no " + deviceType + " device opened";

                player.setProcessor (&processorToPlay);
                devices.addAudioCallback (&player);
                return result;
            });
        }

        ~PlayedProcessor()
        {
            EditorHarness::onMessageThread ([this]
            {
                devices.removeAudioCallback (&player);
                player.setProcessor (nullptr);
                devices.closeAudioDevice();
            });
        }

        /** Empty when the device opened. */
        const juce::String& openError() const { return error; }

    private:
        juce::AudioDeviceManager devices;
        juce::AudioProcessorPlayer player;
        juce::String error;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayedProcessor)
    };
}
