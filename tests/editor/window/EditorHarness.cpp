/*
 * Lets a test thread drive a JUCE editor while the message loop runs on another thread. Every
 * touch of a component goes through onMessageThread, and the polling helpers retry after a short
 * sleep until a deadline. StderrTap points descriptor 2 at a pipe. Its reader thread copies each
 * chunk back to the saved real stream and splits it into complete lines under a mutex, and marks
 * let a test look only at lines written after a point. EditorWindow builds the processor, editor
 * and window on the message thread, records a stderr mark and the construction time, and talks to
 * the page through tagged JavaScript evaluations. start must run before any mark or line query,
 * because those dereference the shared state.
 */
#include "EditorHarness.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace EditorHarness
{
    // Each round checks the condition first and only then the deadline. So a zero timeout still
    // gives one check, and a check always follows the last sleep. The condition runs on the
    // message thread, so it may read component state directly.
    bool waitUntil (std::function<bool()> condition, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;

        for (;;)
        {
            if (onMessageThread ([&] { return condition(); }))
                return true;

            if (std::chrono::steady_clock::now() > deadline)
                return false;

            // 20 ms between polls bounds both the load on the message queue and the lag after the
            // condition becomes true.
            sleepFor (20ms);
        }
    }

    void sleepFor (std::chrono::milliseconds duration)
    {
        std::this_thread::sleep_for (duration);
    }

    //==============================================================================
    struct StderrTap::State
    {
        // The pipe's read side; it stays -1 until start succeeds.
        int readEnd = -1;
        // A duplicate of the real standard error. The reader echoes into it, and stop puts it back
        // on descriptor 2.
        int originalStderr = -1;
        // The reader checks this once per poll round; stop clears it and then joins.
        std::atomic<bool> running { false };
        std::thread reader;

        // Guards lines and partialLine, which the reader thread writes and the test thread reads.
        // It is mutable so that const queries can lock it.
        mutable std::mutex lock;
        juce::StringArray lines;
        // Bytes after the last newline, held until their line completes. Text that never gets a
        // newline never becomes a line.
        std::string partialLine;
    };

    StderrTap& StderrTap::get()
    {
        // A function-local static gives one tap per process, matching the single descriptor 2 it
        // redirects.
        static StderrTap tap;
        return tap;
    }

    void StderrTap::start()
    {
        // Each start replaces the state, so lines and marks from an earlier start no longer apply.
        state = std::make_shared<State>();

        int fds[2];
        if (::pipe (fds) != 0)
            return;

        // Flushing first sends text still buffered in stdio to the real stream instead of into the
        // pipe.
        std::fflush (stderr);
        // The real stream is kept under a new number before dup2 points descriptor 2 at the pipe's
        // write end. After the close, descriptor 2 is this process's only write end. Child
        // processes inherit descriptor 2, so their output reaches the tap too.
        state->originalStderr = ::dup (STDERR_FILENO);
        ::dup2 (fds[1], STDERR_FILENO);
        ::close (fds[1]);
        // FD_CLOEXEC keeps the read end and the saved copy out of spawned children; only
        // descriptor 2 is passed on.
        state->readEnd = fds[0];
        ::fcntl (state->readEnd, F_SETFD, FD_CLOEXEC);
        ::fcntl (state->originalStderr, F_SETFD, FD_CLOEXEC);

        // The flag must be set before the thread starts, or the loop would end at once.
        state->running = true;
        state->reader = std::thread ([this] { readLoop(); });
    }

    void StderrTap::stop()
    {
        // Returns if start was never called or stop already ran, so a repeated stop is harmless.
        if (state == nullptr || ! state->running)
            return;

        // Flushing before the swap sends stdio's buffered text into the pipe rather than to the
        // restored stream.
        std::fflush (stderr);
        ::dup2 (state->originalStderr, STDERR_FILENO);
        // Clearing the flag ends the reader within one 50 ms poll period, since it never waits for
        // end of file.
        state->running = false;
        // Joining before the closes means the reader never touches a closed or reused descriptor.
        state->reader.join();
        ::close (state->readEnd);
        ::close (state->originalStderr);
    }

    void StderrTap::readLoop()
    {
        char buffer[4096];

        // A web-view child may still hold the pipe open, so the loop ends on the flag, not on EOF.
        while (state->running)
        {
            // The 50 ms timeout makes the loop recheck the running flag at least that often.
            pollfd descriptor { state->readEnd, POLLIN, 0 };

            // A timeout (0) or an interrupted poll (-1) just starts the next round.
            if (::poll (&descriptor, 1, 50) <= 0)
                continue;

            const auto got = ::read (state->readEnd, buffer, sizeof (buffer));

            if (got <= 0)
                continue;

            // The echo happens before the line parsing, so terminal output does not depend on it.
            // A short write is not retried.
            [[maybe_unused]] const auto written = ::write (state->originalStderr, buffer, (size_t) got);

            const std::lock_guard<std::mutex> guard (state->lock);
            // Appending and then splitting joins lines that cross reads. For example, a pending
            // "ab" plus a chunk "c\nde\n" gives the lines "abc" and "de" and leaves nothing
            // pending.
            state->partialLine.append (buffer, (size_t) got);

            for (auto end = state->partialLine.find ('\n'); end != std::string::npos; end = state->partialLine.find ('\n'))
            {
                // The length stops before the newline, but a carriage return before it stays in
                // the line.
                state->lines.add (juce::String::fromUTF8 (state->partialLine.data(), (int) end));
                state->partialLine.erase (0, end + 1);
            }
        }
    }

    // Returns the index just past the sentinel line, so linesSince(mark) starts after it. For
    // example, with 7 lines held and no other writer, the sentinel lands at index 7 and mark
    // returns 8.
    int StderrTap::mark() const
    {
        // A line of our own through the pipe: once the reader has it, it has every line
        // written before it.
        static std::atomic<int> nextMark { 0 };
        const auto sentinel = "[stderr mark " + juce::String (nextMark++) + "]";
        int searchFrom = 0;

        {
            const std::lock_guard<std::mutex> guard (state->lock);
            // The search starts at the count taken before writing, so it cannot find lines that
            // precede the sentinel.
            searchFrom = state->lines.size();
        }

        std::fprintf (stderr, "%s\n", sentinel.toRawUTF8());
        // Without the flush, the sentinel could sit in stdio's buffer and never reach the reader.
        std::fflush (stderr);

        // Another writer's unfinished line may share the sentinel's line.
        if (const auto line = waitForLine (searchFrom, [&] (const juce::String& l) { return l.contains (sentinel); }); line >= 0)
            return line + 1;

        // On timeout the failure is recorded, and the current line count still gives the caller a
        // usable mark.
        ADD_FAILURE() << "the standard error reader never got " << sentinel;
        const std::lock_guard<std::mutex> guard (state->lock);
        return state->lines.size();
    }

    juce::StringArray StderrTap::linesSince (int fromLine) const
    {
        // The lines are copied under the lock, so callers can scan them while the reader keeps
        // adding. A start beyond the end gives an empty array.
        const std::lock_guard<std::mutex> guard (state->lock);
        juce::StringArray result;

        for (int i = fromLine; i < state->lines.size(); ++i)
            result.add (state->lines[i]);

        return result;
    }

    // Rescans every line since fromLine on each round and returns the first match as an absolute
    // index. That index can be compared with marks and passed back to linesSince.
    int StderrTap::waitForLine (int fromLine, std::function<bool (const juce::String&)> predicate,
                                std::chrono::milliseconds timeout) const
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;

        for (;;)
        {
            const auto lines = linesSince (fromLine);

            for (int i = 0; i < lines.size(); ++i)
                if (predicate (lines[i]))
                    return fromLine + i;

            if (std::chrono::steady_clock::now() > deadline)
                return -1;

            sleepFor (20ms);
        }
    }

    //==============================================================================
    namespace
    {
        // Only touched inside onMessageThread, so a plain int is enough.
        int editorsMade = 0;
    }

    EditorWindow::EditorWindow (AfterConstruction afterConstruction)
    {
        // The mark is taken before the message-thread work starts, so every line the constructor
        // writes comes after it.
        stderrMarkBeforeConstruction = StderrTap::get().mark();

        onMessageThread ([&]
        {
            previousEditors = editorsMade++;
            audioProcessor = std::make_unique<VoltbloomAudioProcessor>();

            // The editor gets its owner later through setContentOwned; editorComponent stays a
            // non-owning pointer.
            editorComponent = dynamic_cast<VoltbloomAudioProcessorEditor*> (audioProcessor->createEditorIfNeeded());
            // The time is taken right after the editor exists, before the hook and the window, so
            // tests can measure from the constructor's end.
            constructionEndMs = juce::Time::getMillisecondCounterHiRes();
            jassert (editorComponent != nullptr);

            // If several children are web views, the last one wins; if there is none, web stays
            // null.
            for (auto* child : editorComponent->getChildren())
                if (auto* browser = dynamic_cast<juce::WebBrowserComponent*> (child))
                    web = browser;

            // The hook runs before the window exists or is shown, so it sees the editor in its
            // freshly constructed state.
            if (afterConstruction != nullptr)
                afterConstruction (*this);

            documentWindow = std::make_unique<juce::DocumentWindow> ("Voltbloom", juce::Colour (0xff1a1a1a),
                                                                     juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton);
            documentWindow->setUsingNativeTitleBar (false);
            // The window takes ownership of the editor and, with the second argument true, sizes
            // itself to the editor's bounds.
            documentWindow->setContentOwned (editorComponent, true);
            documentWindow->setTopLeftPosition (40, 40);
            documentWindow->setVisible (true);
        });
    }

    EditorWindow::~EditorWindow()
    {
        destroy();
    }

    void EditorWindow::destroy()
    {
        // Both owners null means a destroy already ran, so the destructor after an explicit
        // destroy does nothing.
        if (documentWindow == nullptr && audioProcessor == nullptr)
            return;

        // JUCE 8.0.6's XEmbedComponent answers a resize of the embedded web view with an
        // asynchronous call on its raw pointer, which crashes when the web view is gone by then.
        // Let pending window events and messages run out before the window goes.
        sleepFor (250ms);
        // An empty round trip returns only after the message thread has handled everything queued
        // before it.
        onMessageThread ([] {});

        onMessageThread ([this]
        {
            // The window goes first, deleting its owned editor while the processor still exists;
            // the processor goes after.
            documentWindow = nullptr;
            audioProcessor = nullptr;
        });

        // These pointed into objects that were just deleted, so they are cleared on the calling
        // thread afterwards.
        editorComponent = nullptr;
        web = nullptr;
    }

    bool EditorWindow::isRevealed() const
    {
        // At construction the web view's bounds are empty, so this stays false until the web view
        // fills the whole editor.
        return web->getBounds() == editorComponent->getLocalBounds() && ! web->getBounds().isEmpty();
    }

    void EditorWindow::run (const juce::String& script) const
    {
        // The call returns once the script is handed to the web view, not when it has finished
        // running.
        onMessageThread ([&] { web->evaluateJavascript (script); });
    }

    juce::var EditorWindow::read (const juce::String& expression, std::chrono::milliseconds timeout) const
    {
        // JUCE's Linux web view answers every evaluation, also those sent without a callback
        // (the editor's own pushes), and hands the answers to the waiting callbacks in arrival
        // order. So an answer may belong to another script: each read carries a tag and is
        // repeated until its own answer comes back. Reads have no side effects.
        static std::atomic<int> nextTag { 1 };
        const auto deadline = std::chrono::steady_clock::now() + timeout;

        while (std::chrono::steady_clock::now() < deadline)
        {
            // A fresh tag on every attempt means a late answer to an earlier attempt can never be
            // taken for this one.
            const auto tag = nextTag++;
            // Both branches return JSON text, so the answer is always a string. An undefined value
            // is dropped by JSON.stringify, so parsed["value"] becomes void. For example, tag 5
            // with "1+1" answers {"tag":5,"value":2}.
            const auto script = "(() => { try { return JSON.stringify({ tag: " + juce::String (tag) + ", value: (" + expression + ") }); }"
                                " catch (e) { return JSON.stringify({ tag: " + juce::String (tag) + ", value: 'error: ' + String(e) }); } })()";

            // The promise is shared with the callback, so it stays alive if the answer arrives
            // after this attempt has moved on.
            auto promise = std::make_shared<std::promise<juce::var>>();
            auto answer = promise->get_future();

            onMessageThread ([&]
            {
                web->evaluateJavascript (script, [promise] (juce::WebBrowserComponent::EvaluationResult outcome)
                {
                    const auto* value = outcome.getResult();
                    // A failed evaluation gives a void value, which parses to no tag, so the
                    // attempt is repeated.
                    promise->set_value (value != nullptr ? *value : juce::var());
                });
            });

            // Each attempt waits up to one second. The last attempt can start just before the
            // deadline and run that long past it.
            if (answer.wait_for (1s) != std::future_status::ready)
                continue;

            juce::var parsed;
            // The tag check discards answers that belong to other scripts in the web view's answer
            // queue.
            if (juce::JSON::parse (answer.get().toString(), parsed).wasOk() && (int) parsed["tag"] == tag)
                return parsed["value"];
        }

        ADD_FAILURE() << "no answer from the page for " << expression;
        // Same form as a page exception, so callers that compare values fail on it instead of
        // crashing.
        return "error: no answer";
    }

    bool EditorWindow::waitForTrue (const juce::String& expression, std::chrono::milliseconds timeout) const
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;

        while (std::chrono::steady_clock::now() < deadline)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());

            // "!!" turns the expression into a boolean, so only a true result counts. Each read
            // gets at least one second, even when less of the deadline is left.
            if (read ("!!(" + expression + ")", std::max (left, 1000ms)).equals (true))
                return true;

            sleepFor (30ms);
        }

        return false;
    }

    bool EditorWindow::waitForPage (std::chrono::milliseconds timeout) const
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;

        while (std::chrono::steady_clock::now() < deadline)
        {
            // The web view starts on an empty page that already has the bridge object, so wait
            // for the document from the resource root.
            // While the page loads, the web view may take long to answer; only the whole wait
            // counts as a failure.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
            // The expression yields a string rather than a boolean, so a void or error answer can
            // never be taken for ready.
            const auto ready = read ("(location.href.startsWith('juce://juce.backend/') && document.readyState === 'complete'"
                                     " && typeof window.__JUCE__ === 'object') ? 'ready' : 'loading'", std::max (left, 1000ms));

            if (ready.toString() == "ready")
                return true;

            sleepFor (50ms);
        }

        return false;
    }

    juce::var EditorWindow::callNative (const juce::String& name, const juce::String& argumentsJs) const
    {
        // The id is shared by all windows, so replies from separate calls never share a slot in
        // window.__testReplies.
        static std::atomic<int> nextCall { 0 };
        const auto id = juce::String (nextCall++);

        // The bridge module is imported by a path relative to the page. The function name is
        // JSON-quoted into a valid string literal, while argumentsJs is inserted as written.
        run ("window.__testReplies = window.__testReplies || {};"
             "import('./js/juce/index.js')"
             "  .then((bridge) => bridge.getNativeFunction(" + juce::JSON::toString (name) + ")(" + argumentsJs + "))"
             "  .then((value) => { window.__testReplies[" + id + "] = { value: value }; },"
             "        (error) => { window.__testReplies[" + id + "] = { error: String(error) }; });");

        const auto deadline = std::chrono::steady_clock::now() + 5s;

        while (std::chrono::steady_clock::now() < deadline)
        {
            // The expression gives null until the reply exists, and null is not an object, so
            // polling goes on.
            const auto reply = read ("window.__testReplies && window.__testReplies[" + id + "] || null");

            // A page error is recorded, but the reply is still an object, so the call returns its
            // missing value as void.
            if (reply.hasProperty ("error"))
                ADD_FAILURE() << name << " failed in the page: " << reply["error"].toString();

            if (reply.isObject())
                return reply["value"];

            sleepFor (20ms);
        }

        ADD_FAILURE() << name << " gave no reply";
        return {};
    }

    //==============================================================================
    namespace
    {
        std::string readProcFile (const juce::File& file)
        {
            // Files in /proc report a size of 0, so read until the end instead of by size.
            std::ifstream stream (file.getFullPathName().toStdString(), std::ios::binary);
            return { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };
        }
    }

    // Scans /proc for processes whose parent is this process, that are not zombies, and whose
    // command line carries the web-view child flag.
    juce::Array<int> runningWebViewChildren()
    {
        juce::Array<int> children;
        const auto self = (int) ::getpid();

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            // Non-numeric entries such as "self" parse to 0 and are skipped.
            const auto pid = entry.getFile().getFileName().getIntValue();

            if (pid <= 0)
                continue;

            // "pid (name) state ppid ...": the name may hold spaces, so read after its last ')'.
            const auto stat = readProcFile (entry.getFile().getChildFile ("stat"));
            // For example, "123 (a) b) S 45 ..." leaves " S 45 ..." after the last ')', and sscanf
            // then reads state 'S' and parent 45.
            const auto afterName = stat.substr (stat.rfind (')') == std::string::npos ? 0 : stat.rfind (')') + 1);
            char state = 0;
            int parent = 0;

            // A zombie has exited but not yet been reaped, so it counts as ended.
            if (std::sscanf (afterName.c_str(), " %c %d", &state, &parent) != 2 || parent != self || state == 'Z')
                continue;

            auto commandLine = readProcFile (entry.getFile().getChildFile ("cmdline"));
            // The arguments in cmdline are NUL-separated; spaces make the flag searchable as text.
            std::replace (commandLine.begin(), commandLine.end(), '\0', ' ');

            if (commandLine.find ("--juce-gtkwebkitfork-child") != std::string::npos)
                children.add (pid);
        }

        return children;
    }

    juce::File testHome()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }

    void clickTextButton (juce::Component& root, const juce::String& buttonText)
    {
        // Checks a component before its children and walks the whole tree depth first. Call it on
        // the message thread, since it reads and clicks components.
        if (auto* button = dynamic_cast<juce::TextButton*> (&root); button != nullptr && button->getButtonText() == buttonText)
        {
            button->triggerClick();
            return;
        }

        for (auto* child : root.getChildren())
            clickTextButton (*child, buttonText);
    }
}
