#include "VoltbloomStandaloneApp.h"

#include <fstream>
#include <sys/prctl.h>

namespace
{
    /** The web view runs in a child process started from this same program. Tie its life to
        ours, so that no child outlives the app, however the app ends. */
    const bool webViewChildFollowsParent = []
    {
        std::ifstream cmdline ("/proc/self/cmdline", std::ios::binary);
        std::string program, firstArgument;
        std::getline (cmdline, program, '\0');
        std::getline (cmdline, firstArgument, '\0');

        if (firstArgument != "--juce-gtkwebkitfork-child")
            return false;

        prctl (PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() == 1)
            _exit (0);
        return true;
    }();
}

VoltbloomStandaloneApp::VoltbloomStandaloneApp()
{
    juce::PropertiesFile::Options options;
    options.applicationName = JucePlugin_Name;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "~/.config";
    appProperties.setStorageParameters (options);
}

const juce::String VoltbloomStandaloneApp::getApplicationName() { return JucePlugin_Name; }
const juce::String VoltbloomStandaloneApp::getApplicationVersion() { return JucePlugin_VersionString; }
bool VoltbloomStandaloneApp::moreThanOneInstanceAllowed() { return true; }
void VoltbloomStandaloneApp::anotherInstanceStarted (const juce::String&) {}

std::unique_ptr<juce::StandalonePluginHolder> VoltbloomStandaloneApp::createPluginHolder()
{
    return std::make_unique<juce::StandalonePluginHolder> (appProperties.getUserSettings(), false, juce::String(), nullptr,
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
}

void VoltbloomStandaloneApp::shutdown()
{
    pluginHolder = nullptr;
    mainWindow = nullptr;
    appProperties.saveIfNeeded();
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
