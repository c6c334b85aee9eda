#pragma once

#include <juce_core/juce_core.h>

/**
    Calls back when the app's connection to the X server breaks (the server ends, or a window
    manager or xkill kills the app's client), then ends the process with status 1.

    Xlib ends the process as soon as its I/O error handler returns; JUCE's handler only asks the
    message loop to stop, so the app never gets to quit in order and nothing it saves on quit is
    saved. The callback runs inside the handler, on the thread that found the connection broken
    (the message thread, for JUCE's windows), and must not use the display. The process then
    ends with _exit(), not exit(): the app's other threads still run at that point (the web
    view's reader turns the page's messages into names in JUCE's string pool), and exit()
    destroying that pool under them crashed the app. Make this after JUCE has opened the
    display, or JUCE's own handler replaces it.
*/
class LostDisplayWatcher final
{
public:
    explicit LostDisplayWatcher (std::function<void()> onConnectionLost);
    ~LostDisplayWatcher();

private:
    std::function<void()> callback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LostDisplayWatcher)
};
