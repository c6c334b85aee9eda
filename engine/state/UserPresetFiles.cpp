/*
 * Maps a preset name to a file in a folder by adding the extension, and maps back by dropping it.
 * list keeps only files whose name maps back to the same file, so every listed name can be handed
 * to fileNamed.
 */
#include "UserPresetFiles.h"

#include "RegularFile.h"

const juce::String UserPresetFiles::extension { ".VBpreset" };

juce::File UserPresetFiles::fileNamed (const juce::File& folder, const juce::String& name)
{
    const auto fileName = name + extension;
    const auto file = folder.getChildFile (fileName);

    // getChildFile interprets separators, "..", and absolute or home paths, so such names end up
    // with another parent or another file name, and are refused with the empty File.
    if (file.getParentDirectory() != folder || file.getFileName() != fileName)
        return {};

    return file;
}

juce::StringArray UserPresetFiles::list (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*" + extension))
    {
        const auto name = nameOf (file);

        // A name JUCE could not decode comes back as other bytes, which name no file.
        if (fileNamed (folder, name) == file && RegularFile::exists (file))
            names.add (name);
    }

    names.sort (true);
    return names;
}

juce::File UserPresetFiles::forSaving (const juce::File& chosen)
{
    // The extension test ignores case, so "Lead.vbpreset" is kept as it is.
    return chosen.hasFileExtension (extension) ? chosen : chosen.withFileExtension (extension);
}

juce::String UserPresetFiles::nameOf (const juce::File& file)
{
    return file.getFileNameWithoutExtension();
}
