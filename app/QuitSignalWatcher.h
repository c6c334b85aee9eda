#pragma once

#include <juce_events/juce_events.h>

/**
    Turns SIGINT and SIGTERM into an orderly quit on the message thread.

    Without it, SIGTERM kills the process at once (the web view's child is orphaned and the
    wrapper never saves its state) and JUCE's own SIGINT handling quits without saving.
    The handler only writes a byte into a pipe; the message loop reads it and calls back.
*/
class QuitSignalWatcher final
{
public:
    explicit QuitSignalWatcher (std::function<void()> onQuitRequested);
    ~QuitSignalWatcher();

private:
    std::function<void()> callback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitSignalWatcher)
};
