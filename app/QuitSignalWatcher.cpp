/*
 * Turns SIGINT and SIGTERM into a callback on the message thread through a self-pipe. The signal
 * handler writes the signal number as one byte. The event loop's descriptor callback then drains
 * the pipe and calls back. Both descriptors live at file scope, so the handler can reach them.
 */
#include "QuitSignalWatcher.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    int signalPipe[2] { -1, -1 };

    extern "C" void forwardSignal (int signalNumber)
    {
        // errno is saved and put back because write can change it under the code the signal
        // interrupted.
        const auto savedErrno = errno;
        const auto byte = (char) signalNumber;
        [[maybe_unused]] const auto written = ::write (signalPipe[1], &byte, 1);
        errno = savedErrno;
    }
}

QuitSignalWatcher::QuitSignalWatcher (std::function<void()> onQuitRequested)
    : callback (std::move (onQuitRequested))
{
    if (::pipe2 (signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    juce::LinuxEventLoop::registerFdCallback (signalPipe[0], [this] (int fd)
    {
        char bytes[16];
        while (::read (fd, bytes, sizeof (bytes)) > 0) {}

        if (callback != nullptr)
            callback();
    });

    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    if (signalPipe[0] < 0)
        return;

    // Default handling comes back before the pipe closes, so a later signal is not forwarded into
    // a closed descriptor.
    signal (SIGINT, SIG_DFL);
    signal (SIGTERM, SIG_DFL);
    juce::LinuxEventLoop::unregisterFdCallback (signalPipe[0]);
    ::close (signalPipe[0]);
    ::close (signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}
