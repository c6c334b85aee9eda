// The processor's user preset files (".VBpreset"): the parameter tree, the cables and the page's panel layout as XML text.
#include "VoltbloomAudioProcessor.h"

#include "AtomicFileWriter.h"
#include "RegularFile.h"
#include "SavedXml.h"

namespace
{
    /** Our presets are a few kilobytes; a file this large is not one, and is not read whole. */
    constexpr juce::int64 maxPresetFileBytes = 8 * 1024 * 1024;

    /** The file parsed as XML, its text read as File::loadFileAsString reads it; null for a file that cannot be a preset. */
    std::unique_ptr<juce::XmlElement> parsePresetFile (const juce::File& file)
    {
        juce::String text;

        if (RegularFile::readText (file, maxPresetFileBytes, text).failed())
            return {};

        return SavedXml::parse (text);
    }

    bool isZeroAttribute (const juce::XmlElement* element, juce::StringRef name)
    {
        return element != nullptr && SavedXml::getIntAttribute (*element, name, 1) == 0;
    }
}

//==============================================================================
juce::File VoltbloomAudioProcessor::getUserPresetsFolder() const
{
    auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                      .getChildFile ("Voltbloom")
                      .getChildFile ("Presets");

    if (! folder.exists())
        folder.createDirectory();

    return folder;
}

bool VoltbloomAudioProcessor::saveUserPreset (const juce::File& file)
{
    auto xml = createParameterXml();
    if (xml == nullptr)
        return false;

    // A tree loaded from a preset still holds that file's "Routing" and "PanelState".
    xml->deleteAllChildElementsWithTagName ("Routing");
    xml->deleteAllChildElementsWithTagName ("PanelState");

    xml->addChildElement (createRoutingElement().release());

    auto* panelState = xml->createNewChildElement ("PanelState");
    panelState->setAttribute ("leftCollapsed", leftCollapsed ? 1 : 0);
    panelState->setAttribute ("centerCollapsed", centerCollapsed ? 1 : 0);
    panelState->setAttribute ("rightCollapsed", rightCollapsed ? 1 : 0);

    xml->setAttribute ("presetVersion", "1.0");
    xml->setAttribute ("pluginVersion", "4.3.0");

    // The text goes to a hidden temporary file first, which then replaces the target only
    // once it is whole on disk; a failed write leaves the earlier preset as it was.
    return AtomicFileWriter::writeText (file, xml->toString()).wasOk();
}

VoltbloomAudioProcessor::PresetLoadHints VoltbloomAudioProcessor::loadUserPresetWithHints (const juce::File& file)
{
    const auto xml = parsePresetFile (file);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType().toString()))
        return {};

    // The fade starts first, so nothing the load changes is heard at full level.
    startPresetFade();

    replaceParameterTree (*xml);
    const auto inputDest = (int) raw[ParameterTable::inputDest];

    if (auto* autogain = parameters.getParameter ("autogain"))
        autogain->setValueNotifyingHost (1.0f);

    requestAutogainRecalibration();

    // A preset without cables keeps the ones that are plugged.
    if (auto* routing = xml->getChildByName ("Routing"))
        applyRoutingElement (*routing);

    const auto again = parsePresetFile (file);
    if (again == nullptr)
        return {};

    const auto* panelState = again->getChildByName ("PanelState");
    const auto* routing = again->getChildByName ("Routing");

    PresetLoadHints hints;
    hints.expandCircuitPanel = isZeroAttribute (panelState, "centerCollapsed");
    hints.expandPatchbayPanel = isZeroAttribute (panelState, "rightCollapsed")
                                || (routing != nullptr && routing->getChildByName ("Connection") != nullptr);
    hints.inputDest = inputDest;
    return hints;
}
