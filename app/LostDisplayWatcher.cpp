#include "LostDisplayWatcher.h"

#include <cstdio>
#include <unistd.h>

// After JUCE's headers: Xlib's macros (None, Bool, Status) clash with JUCE's names.
#include <X11/Xlib.h>

namespace
{
    XIOErrorHandler previousHandler = nullptr;
    std::function<void()>* onLost = nullptr;

    int handleLostConnection (Display*)
    {
        if (auto* callback = std::exchange (onLost, nullptr))
            (*callback)();

        std::fflush (nullptr);
        _exit (1);
    }
}

LostDisplayWatcher::LostDisplayWatcher (std::function<void()> onConnectionLost)
    : callback (std::move (onConnectionLost))
{
    onLost = &callback;
    previousHandler = XSetIOErrorHandler (handleLostConnection);
}

LostDisplayWatcher::~LostDisplayWatcher()
{
    onLost = nullptr;

    // Only our own handler is handed back: JUCE may already have put Xlib's default back.
    if (const auto current = XSetIOErrorHandler (previousHandler); current != handleLostConnection)
        XSetIOErrorHandler (current);

    previousHandler = nullptr;
}
