#include "EditorHarness.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <thread>

namespace
{
    /** A JUCE application (so the web view starts its child process the way the app does) whose
        message loop runs on the main thread while GoogleTest runs the tests on another. */
    class EditorTestApplication final : public juce::JUCEApplication
    {
    public:
        const juce::String getApplicationName() override { return "VoltbloomEditorTests"; }
        const juce::String getApplicationVersion() override { return "1"; }
        bool moreThanOneInstanceAllowed() override { return true; }

        void initialise (const juce::String&) override
        {
            testRunner = std::thread ([]
            {
                const auto result = RUN_ALL_TESTS();

                juce::MessageManager::callAsync ([result]
                {
                    if (auto* app = juce::JUCEApplicationBase::getInstance())
                        app->setApplicationReturnValue (result);

                    juce::JUCEApplicationBase::quit();
                });
            });
        }

        void shutdown() override
        {
            testRunner.join();
        }

        void systemRequestedQuit() override
        {
            // Interrupted from outside: the test thread cannot be stopped, so leave at once.
            EditorHarness::StderrTap::get().stop();
            std::_Exit (2);
        }

    private:
        std::thread testRunner;
    };

    juce::JUCEApplicationBase* createApplication() { return new EditorTestApplication(); }

    /** A fresh home for the run: the editor writes its logs and folders under it. */
    juce::File makeTemporaryHome()
    {
        char pattern[] = "/tmp/voltbloom-editor-tests-XXXXXX";
        const auto* folder = ::mkdtemp (pattern);

        if (folder == nullptr)
            return {};

        ::setenv ("HOME", folder, 1);
        ::unsetenv ("XDG_CONFIG_HOME");
        ::unsetenv ("XDG_DOCUMENTS_DIR");

        const juce::File home (folder);
        home.getChildFile ("Documents").createDirectory();
        return home;
    }
}

int main (int argc, char* argv[])
{
    // The web view runs this same program as its child; it must not outlive the tests.
    if (argc >= 2 && std::strcmp (argv[1], "--juce-gtkwebkitfork-child") == 0)
    {
        ::prctl (PR_SET_PDEATHSIG, SIGTERM);
        return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
    }

    ::testing::InitGoogleTest (&argc, argv);

    const auto home = makeTemporaryHome();
    if (home == juce::File())
        return 3;

    EditorHarness::StderrTap::get().start();

    juce::JUCEApplicationBase::createInstance = &createApplication;
    const auto result = juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));

    EditorHarness::StderrTap::get().stop();

    if (result == 0)
        home.deleteRecursively();
    else
        std::fprintf (stderr, "The test home is kept for inspection: %s\n", home.getFullPathName().toRawUTF8());

    return result;
}
