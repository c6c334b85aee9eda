/*
 * Runs a private jackd on the dummy driver, plus JACK's command-line tools, as child processes of
 * the test, all under a server name built from this process id. start() exports that name through
 * the environment before spawning jackd, then polls jack_lsp until the server's playback port
 * appears. startTone(), connect(), disconnect() and waitForPort() then go through the same tools,
 * which inherit that environment. Every child is forked by spawn(), which ties it to the test
 * process and appends its output to a log in a per-session temp folder. stop() ends the clients
 * before the server, then deletes leftover shared-memory files and the log folder.
 */
#include "JackSession.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
    // Polls without blocking: waitpid with WNOHANG returns 0 only while the child still runs. An
    // ended child is reaped here, and a pid that is not (or is no longer) a child gives -1, so
    // both count as not running.
    bool isRunning (int pid)
    {
        if (pid <= 0)
            return false;

        int status = 0;
        return ::waitpid (pid, &status, WNOHANG) == 0;
    }
}

// The process id keeps two test processes on one machine from sharing a server name, a log folder
// or shared-memory files.
JackSession::JackSession()
    : name ("voltbloom-test-" + juce::String (::getpid()))
{
    logFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
    logFolder.createDirectory();
}

JackSession::~JackSession()
{
    stop();
}

int JackSession::spawn (const juce::StringArray& command, const juce::File& logFile)
{
    // The argument strings and argv are built before fork, so the child only has to make system
    // calls and exec.
    std::vector<std::string> words;
    for (auto& word : command)
        words.push_back (word.toStdString());

    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back (word.data());
    argv.push_back (nullptr);

    const auto logPath = logFile.getFullPathName().toStdString();
    // Taken before fork so the child can tell afterwards whether its parent is already gone.
    const auto parent = ::getpid();
    const auto pid = ::fork();

    if (pid == 0)
    {
        // Dies with the test process, whatever way that ends.
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died between fork and prctl, the death signal would never come; the child
        // has been reparented by then, so it exits here instead.
        if (::getppid() != parent)
            ::_exit (127);

        // The tool's output is appended to its log; if the log cannot be opened, the child keeps
        // the output it inherited.
        const auto fd = ::open (logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0)
        {
            ::dup2 (fd, STDOUT_FILENO);
            ::dup2 (fd, STDERR_FILENO);
            ::close (fd);
        }

        // Standard input comes from /dev/null, so a tool never waits on the test's own input.
        const auto devNull = ::open ("/dev/null", O_RDONLY);
        if (devNull >= 0)
            ::dup2 (devNull, STDIN_FILENO);

        ::execvp (argv[0], argv.data());
        ::_exit (127);
    }

    // In the parent this is the child's id, or -1 when fork failed; an exec failure only shows
    // later, as a child that ended with status 127.
    return pid;
}

void JackSession::terminate (int pid)
{
    if (pid <= 0)
        return;

    ::kill (pid, SIGTERM);

    // Gives the process up to 100 polls 20 ms apart, about two seconds, to end after SIGTERM. A
    // nonzero waitpid means it was reaped or is not a child, and either way there is nothing left
    // to wait for.
    for (int i = 0; i < 100; ++i)
    {
        int status = 0;
        if (::waitpid (pid, &status, WNOHANG) != 0)
            return;

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    ::kill (pid, SIGKILL);
    // The blocking wait after SIGKILL reaps the child, so no zombie remains.
    int status = 0;
    ::waitpid (pid, &status, 0);
}

juce::String JackSession::runTool (const juce::StringArray& command) const
{
    juce::ChildProcess tool;

    // A tool that cannot start gives an empty text, which listPorts turns into an empty list of
    // ports.
    if (! tool.start (command, juce::ChildProcess::wantStdOut))
        return {};

    const auto output = tool.readAllProcessOutput();
    tool.waitForProcessToFinish (5000);
    return output;
}

// The three variables are set in this process before anything is spawned, so jackd, the tools and
// any JACK client opened in this process afterwards all see the same server name.
bool JackSession::start (int sampleRate, int blockSize)
{
    ::setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
    ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
    ::setenv ("JACK_NO_START_SERVER", "1", 1);

    serverPid = spawn ({ "jackd", "--no-realtime", "--name", name, "-d", "dummy",
                         "-r", juce::String (sampleRate), "-p", juce::String (blockSize) },
                       logFolder.getChildFile ("jackd.log"));

    if (serverPid <= 0)
    {
        error = "could not start jackd";
        return false;
    }

    // Polls every 100 ms for up to 10 s; the dummy driver's system:playback_1 port showing in
    // jack_lsp means the server answers clients.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        if (! isRunning (serverPid))
        {
            // A server that ends while starting has already been reaped by isRunning, so its pid
            // is cleared and the log text goes into the error.
            error = "jackd ended at start: " + logFolder.getChildFile ("jackd.log").loadFileAsString();
            serverPid = -1;
            return false;
        }

        if (listPorts().contains ("system:playback_1"))
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    // On a timeout the pid stays set, so stop() still ends the server.
    error = "jackd did not answer: " + logFolder.getChildFile ("jackd.log").loadFileAsString();
    return false;
}

bool JackSession::startTone()
{
    const auto pid = spawn ({ "jack_simple_client" }, logFolder.getChildFile ("tone.log"));

    if (pid <= 0)
        return false;

    // Recorded before the port wait, so stop() ends the tone client even when its port never
    // appears.
    clientPids.push_back (pid);
    return waitForPort ("jack_simple_client:output1", std::chrono::milliseconds (5000));
}

namespace
{
    bool runPortTool (const char* tool, const juce::String& sourcePort, const juce::String& destinationPort)
    {
        juce::ChildProcess process;

        if (! process.start (juce::StringArray { tool, sourcePort, destinationPort }, 0))
            return false;

        // Success needs the tool to finish within 5 s with exit code 0; a tool still running after
        // that counts as failed.
        return process.waitForProcessToFinish (5000) && process.getExitCode() == 0;
    }
}

bool JackSession::connect (const juce::String& sourcePort, const juce::String& destinationPort)
{
    return runPortTool ("jack_connect", sourcePort, destinationPort);
}

bool JackSession::disconnect (const juce::String& sourcePort, const juce::String& destinationPort)
{
    return runPortTool ("jack_disconnect", sourcePort, destinationPort);
}

juce::StringArray JackSession::listPorts() const
{
    return juce::StringArray::fromLines (runTool ({ "jack_lsp" }).trim());
}

bool JackSession::waitForPort (const juce::String& portName, std::chrono::milliseconds timeout) const
{
    // The deadline is kept in the 32-bit millisecond counter, so the timeout is cast to its type;
    // each check starts a fresh jack_lsp run.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeout.count();

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        if (listPorts().contains (portName))
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    return false;
}

void JackSession::stop()
{
    // The clients are ended first, while their server is still running.
    for (auto pid : clientPids)
        terminate (pid);

    clientPids.clear();

    terminate (serverPid);
    serverPid = -1;

    // A killed client leaves its semaphore file behind; only this server's files are touched.
    for (const auto& file : juce::File ("/dev/shm").findChildFiles (juce::File::findFiles, false, "*" + name + "*"))
        file.deleteFile();

    // The error texts already hold copies of the log contents, so removing the folder leaves
    // lastError() intact.
    logFolder.deleteRecursively();
}

std::vector<int> JackSession::runningChildren() const
{
    // isRunning reaps any child that has ended, so this call also collects exits. After stop() the
    // client list is empty and serverPid is -1, so the result is empty.
    std::vector<int> running;

    for (auto pid : clientPids)
        if (isRunning (pid))
            running.push_back (pid);

    if (isRunning (serverPid))
        running.push_back (serverPid);

    return running;
}
