/*
 * Keeps the wrapper's settings as a property set backed by an XML file. The constructor loads the
 * file once. Each change marks the set dirty and restarts a half-second timer. The timer, the
 * destructor or an explicit call then writes every property through the atomic writer. A value
 * that parses as XML is stored as a child element and read back as single-line text; any other
 * value goes in the "val" attribute.
 */
#include "SettingsFile.h"

#include "AtomicFileWriter.h"
#include "DiagnosticLog.h"
#include "RegularFile.h"
#include "SavedXml.h"

namespace
{
    // JUCE's PropertiesFile names, so files written by either read in the other.
    constexpr auto fileTag = "PROPERTIES";
    constexpr auto valueTag = "VALUE";
    constexpr auto nameAttribute = "name";
    constexpr auto valueAttribute = "val";

    /** Audio set-up and a state block (a few kilobytes of base64): far below this. */
    constexpr juce::int64 maxSettingsBytes = 16 * 1024 * 1024;

    /** The wrapper saves a burst of values on quit; they go to disk together. */
    constexpr int saveDelayMs = 500;
}

SettingsFile::SettingsFile (juce::File location)
    : file (std::move (location))
{
    load();
}

SettingsFile::~SettingsFile()
{
    // Stopping the timer first keeps it from firing during destruction; the last pending change is
    // written just below.
    stopTimer();
    saveIfNeeded();
}

juce::File SettingsFile::defaultLocation()
{
    juce::PropertiesFile::Options options;
    options.applicationName = JucePlugin_Name;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "~/.config";
    return options.getDefaultFile();
}

void SettingsFile::load()
{
    juce::String text;

    // On a failed read, or below on a parse failure or a wrong root tag, nothing is set and the
    // property set starts empty.
    if (RegularFile::readText (file, maxSettingsBytes, text).failed())
        return;

    const auto xml = SavedXml::parse (text);

    if (xml == nullptr || ! xml->hasTagName (fileTag))
        return;

    const juce::ScopedLock scopedLock (getLock());

    for (auto* value : xml->getChildWithTagNameIterator (valueTag))
    {
        const auto name = value->getStringAttribute (nameAttribute);

        if (name.isEmpty())
            continue;

        // An element with a child holds an XML value, which is kept as its single-line text;
        // otherwise the plain "val" attribute is used.
        getAllProperties().set (name, value->getFirstChildElement() != nullptr
                                          ? value->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                          : value->getStringAttribute (valueAttribute));
    }
}

juce::Result SettingsFile::save()
{
    juce::XmlElement doc (fileTag);

    {
        const juce::ScopedLock scopedLock (getLock());
        const auto& all = getAllProperties();

        for (int i = 0; i < all.size(); ++i)
        {
            auto* value = doc.createNewChildElement (valueTag);
            value->setAttribute (nameAttribute, all.getAllKeys()[i]);

            // Any value that parses as XML goes back in as an element, which is how load can tell
            // the two kinds apart.
            if (auto child = juce::parseXML (all.getAllValues()[i]))
                value->addChildElement (child.release());
            else
                value->setAttribute (valueAttribute, all.getAllValues()[i]);
        }
    }

    file.getParentDirectory().createDirectory();
    const auto written = AtomicFileWriter::writeText (file, doc.toString());

    // On a failed write the flag stays set, so the next timer tick or the destructor tries again.
    if (written.wasOk())
        needsWriting = false;

    return written;
}

void SettingsFile::saveIfNeeded()
{
    if (! needsWriting)
        return;

    if (const auto written = save(); written.failed())
        DiagnosticLog::writeLine ("Settings not saved to " + file.getFullPathName() + ": " + written.getErrorMessage());
}

void SettingsFile::propertyChanged()
{
    needsWriting = true;

    // The timer needs a message manager. Without one, a change waits for an explicit save or the
    // destructor.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer (saveDelayMs);
}

void SettingsFile::timerCallback()
{
    stopTimer();
    saveIfNeeded();
}
