#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <vector>

/**
    A private JACK server on the dummy driver, and tone clients from Debian's JACK tools, all
    started by a test and stopped again when it ends: nothing outlives the session, also when
    the test process dies (the children are killed with their parent).

    The server's name is unique to the process and is put into JACK_DEFAULT_SERVER, so every
    JACK client of this process and of its children (JUCE's JACK device included) talks to it
    and never to a server the user runs.
*/
class JackSession final
{
public:
    JackSession();
    ~JackSession();

    /** Starts jackd and waits until it answers; false (with the reason in lastError) if not. */
    bool start (int sampleRate = 48000, int blockSize = 256);

    /** Starts Debian's jack_simple_client, a sine tone on its two outputs. */
    bool startTone();

    /** jack_connect source destination. */
    bool connect (const juce::String& sourcePort, const juce::String& destinationPort);

    /** jack_disconnect source destination. */
    bool disconnect (const juce::String& sourcePort, const juce::String& destinationPort);

    /** The ports jack_lsp lists. */
    juce::StringArray listPorts() const;

    /** Waits until a port of that full name exists. */
    bool waitForPort (const juce::String& portName, std::chrono::milliseconds timeout) const;

    /** Stops the tone clients, then the server, and removes the server's leftover files. */
    void stop();

    const juce::String& serverName() const { return name; }
    const juce::String& lastError() const { return error; }

    /** Process ids still running from this session (none after stop). */
    std::vector<int> runningChildren() const;

private:
    int spawn (const juce::StringArray& command, const juce::File& logFile);
    static void terminate (int pid);
    juce::String runTool (const juce::StringArray& command) const;

    juce::String name;
    juce::String error;
    juce::File logFolder;
    int serverPid = -1;
    std::vector<int> clientPids;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackSession)
};
