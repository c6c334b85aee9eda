/*
 * Sends real pointer events through the X test extension. Each call opens a fresh display
 * connection, and DisplayCloser closes it when the handle leaves scope. isAvailable() and
 * clickAt() both check for the extension on that connection. clickAt() then sends a motion, a
 * button-1 press and a release, flushing each one and pausing 60 ms after each.
 */
#include "PointerInput.h"

// Kept apart from JUCE's headers: Xlib's macros (None, Bool, Status) clash with JUCE's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace PointerInput
{
    namespace
    {
        struct DisplayCloser
        {
            void operator() (Display* display) const { XCloseDisplay (display); }
        };

        using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

        DisplayHandle openDisplay()
        {
            return DisplayHandle (XOpenDisplay (nullptr));
        }

        bool hasTestExtension (Display* display)
        {
            int eventBase = 0, errorBase = 0, major = 0, minor = 0;
            // Only whether the extension exists matters; the event and error bases and the version
            // are discarded.
            return XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor) != 0;
        }

        void pause()
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (60));
        }
    }

    bool isAvailable()
    {
        const auto display = openDisplay();
        return display != nullptr && hasTestExtension (display.get());
    }

    bool clickAt (int screenX, int screenY)
    {
        const auto display = openDisplay();

        if (display == nullptr || ! hasTestExtension (display.get()))
            return false;

        // A move first, so the page sees the pointer enter and hover before the press.
        XTestFakeMotionEvent (display.get(), -1, screenX, screenY, CurrentTime);
        XFlush (display.get());
        pause();
        XTestFakeButtonEvent (display.get(), 1, True, CurrentTime);
        XFlush (display.get());
        pause();
        XTestFakeButtonEvent (display.get(), 1, False, CurrentTime);
        // XSync waits until the server has handled the release, unlike the flushes before it,
        // which only send.
        XSync (display.get(), False);
        pause();
        return true;
    }
}
