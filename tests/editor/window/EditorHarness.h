#pragma once

#include <gtest/gtest.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "VoltbloomAudioProcessor.h"
#include "VoltbloomAudioProcessorEditor.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>

/**
    Drives the real editor with its real web view from a GoogleTest thread while JUCE's
    message loop runs on the main thread, as it does in the application.
*/
namespace EditorHarness
{
    using namespace std::chrono_literals;

    /** Runs a function on the message thread and waits for its result. */
    template <typename Function>
    auto onMessageThread (Function&& function) -> std::invoke_result_t<Function>
    {
        using Result = std::invoke_result_t<Function>;
        auto task = std::make_shared<std::packaged_task<Result()>> (std::forward<Function> (function));
        auto result = task->get_future();
        juce::MessageManager::callAsync ([task] { (*task)(); });
        return result.get();
    }

    /** Polls a condition on the message thread until it holds or the time is up. */
    bool waitUntil (std::function<bool()> condition, std::chrono::milliseconds timeout = 10s);

    void sleepFor (std::chrono::milliseconds duration);

    //==============================================================================
    /** Everything written to the process's standard error stream (also by the web view's child),
        kept as lines while still passed through to the real stream. */
    class StderrTap
    {
    public:
        static StderrTap& get();

        void start();
        void stop();

        /** Number of complete lines so far; a mark for linesSince. */
        int mark() const;
        juce::StringArray linesSince (int mark) const;

        /** Waits until a line after the mark satisfies the predicate; returns its index or -1. */
        int waitForLine (int mark, std::function<bool (const juce::String&)> predicate,
                         std::chrono::milliseconds timeout = 10s) const;

    private:
        StderrTap() = default;
        void readLoop();

        struct State;
        std::shared_ptr<State> state;
    };

    //==============================================================================
    /** A processor and its editor in a document window named like the application's window. */
    class EditorWindow
    {
    public:
        /** Called on the message thread right after the editor's constructor returned. */
        using AfterConstruction = std::function<void (EditorWindow&)>;

        explicit EditorWindow (AfterConstruction afterConstruction = {});
        ~EditorWindow();

        VoltbloomAudioProcessor& processor() const { return *audioProcessor; }
        VoltbloomAudioProcessorEditor& editor() const { return *editorComponent; }
        juce::WebBrowserComponent& webView() const { return *web; }
        juce::DocumentWindow& window() const { return *documentWindow; }

        /** The stderr mark taken just before the editor was constructed. */
        int stderrMark() const { return stderrMarkBeforeConstruction; }

        /** When the editor's constructor returned, in the high-resolution millisecond count. */
        double constructedAtMs() const { return constructionEndMs; }

        /** How many editors this process had made before this one. */
        int editorsMadeBefore() const { return previousEditors; }

        /** The web view covers the editor (the splash has ended). */
        bool isRevealed() const;

        /** Waits until the page has loaded and JUCE's bridge is present; a starved web view can take long to start. */
        bool waitForPage (std::chrono::milliseconds timeout = 30s) const;

        /** Waits until a page expression is true; a busy web view may be slow to answer, so
            only the whole wait counts as a failure. */
        bool waitForTrue (const juce::String& expression, std::chrono::milliseconds timeout = 10s) const;

        /** Runs a script in the page without waiting for it. Scripts run in the order sent. */
        void run (const juce::String& script) const;

        /** The value of an expression in the page, passed through JSON (undefined gives void).
            Throws nothing: an exception in the page gives the text "error: ...". */
        juce::var read (const juce::String& expression, std::chrono::milliseconds timeout = 5s) const;

        /** Calls a native function from the page through JUCE's bridge library and returns the
            reply; argumentsJs is a JavaScript argument list such as "1, 'a'". */
        juce::var callNative (const juce::String& name, const juce::String& argumentsJs = {}) const;

        /** Destroys the window, the editor and the processor on the message thread. */
        void destroy();

    private:
        std::unique_ptr<VoltbloomAudioProcessor> audioProcessor;
        std::unique_ptr<juce::DocumentWindow> documentWindow;
        VoltbloomAudioProcessorEditor* editorComponent = nullptr;
        juce::WebBrowserComponent* web = nullptr;
        int stderrMarkBeforeConstruction = 0;
        double constructionEndMs = 0.0;
        int previousEditors = 0;
    };

    /** Clicks the first text button with this text anywhere inside the component (a dialog's "Cancel", say). */
    void clickTextButton (juce::Component& root, const juce::String& buttonText);

    /** Process ids of this process's web-view children that are still running. */
    juce::Array<int> runningWebViewChildren();

    /** The temporary home folder that the test run uses in place of the user's. */
    juce::File testHome();
}

namespace juce
{
    /** Lets GoogleTest print the page's replies readably. */
    inline void PrintTo (const var& value, std::ostream* stream)
    {
        *stream << JSON::toString (value, true);
    }
}
