#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "LostDisplayWatcher.h"
#include "QuitSignalWatcher.h"
#include "SettingsFile.h"

/**
    The standalone application: JUCE's plug-in window and holder, with a quit path that
    saves the wrapper's state whatever asks the app to end (window, system or a signal), and
    saves it as well when the app is ended by losing its X connection.
*/
class VoltbloomStandaloneApp final : public juce::JUCEApplication
{
public:
    VoltbloomStandaloneApp();

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted (const juce::String&) override;

    void initialise (const juce::String&) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    std::unique_ptr<juce::StandalonePluginHolder> createPluginHolder();

    SettingsFile settings { SettingsFile::defaultLocation() };
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;
    std::unique_ptr<QuitSignalWatcher> quitSignals;
    std::unique_ptr<LostDisplayWatcher> lostDisplay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoltbloomStandaloneApp)
};
