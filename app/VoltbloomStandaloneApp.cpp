#include "VoltbloomStandaloneApp.h"

#include <csignal>
#include <fstream>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace
{
    /** The web view runs in a child process started from this same program. Tie its life to
        ours, so that no child outlives the app, however the app ends. */
    constexpr auto parentVariable = "VOLTBLOOM_WEBVIEW_PARENT";

    const bool webViewChildFollowsParent = []
    {
        std::ifstream cmdline ("/proc/self/cmdline", std::ios::binary);
        std::string program, firstArgument;
        std::getline (cmdline, program, '\0');
        std::getline (cmdline, firstArgument, '\0');

        if (firstArgument != "--juce-gtkwebkitfork-child")
        {
            // The app: its children learn which process started them (they inherit this).
            ::setenv (parentVariable, std::to_string (::getpid()).c_str(), 1);
            return false;
        }

        prctl (PR_SET_PDEATHSIG, SIGTERM);

        // The parent may have died before the line above; the child then has a new parent.
        // Compared with the parent that started it, not with process 1: the app itself is
        // process 1 when it is a container's entry point.
        if (const auto* started = std::getenv (parentVariable);
            started != nullptr && std::to_string (::getppid()) != started)
            _exit (0);

        return true;
    }();
}

VoltbloomStandaloneApp::VoltbloomStandaloneApp()
{
    // Past a file-size limit a write should fail and be reported, not end the app with its
    // settings unsaved.
    std::signal (SIGXFSZ, SIG_IGN);
}

const juce::String VoltbloomStandaloneApp::getApplicationName() { return JucePlugin_Name; }
const juce::String VoltbloomStandaloneApp::getApplicationVersion() { return JucePlugin_VersionString; }
bool VoltbloomStandaloneApp::moreThanOneInstanceAllowed() { return true; }
void VoltbloomStandaloneApp::anotherInstanceStarted (const juce::String&) {}

std::unique_ptr<juce::StandalonePluginHolder> VoltbloomStandaloneApp::createPluginHolder()
{
    return std::make_unique<juce::StandalonePluginHolder> (&settings, false, juce::String(), nullptr,
                                                           juce::Array<juce::StandalonePluginHolder::PluginInOuts>(), false);
}

void VoltbloomStandaloneApp::initialise (const juce::String&)
{
    quitSignals = std::make_unique<QuitSignalWatcher> ([this] { systemRequestedQuit(); });

    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        pluginHolder = createPluginHolder();
        return;
    }

    const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    mainWindow = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(), background, createPluginHolder());
    mainWindow->setVisible (true);

    // Without its X connection the app cannot quit in order: what a quit saves is saved here.
    lostDisplay = std::make_unique<LostDisplayWatcher> ([this]
    {
        mainWindow->pluginHolder->savePluginState();
        settings.saveIfNeeded();
    });
}

void VoltbloomStandaloneApp::shutdown()
{
    lostDisplay = nullptr;
    pluginHolder = nullptr;
    mainWindow = nullptr;
    settings.saveIfNeeded();
    quitSignals = nullptr;
}

void VoltbloomStandaloneApp::systemRequestedQuit()
{
    if (pluginHolder != nullptr)
        pluginHolder->savePluginState();

    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }

    quit();
}

START_JUCE_APPLICATION (VoltbloomStandaloneApp)
