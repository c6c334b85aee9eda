#pragma once

#include <juce_core/juce_core.h>

/**
    The reader for XML that comes from outside: saved plug-in state, user presets and the app's
    settings. It refuses what would take JUCE's parser or ValueTree astray (broken UTF-8, deep
    nesting, a DTD, stray processing instructions, an attribute given twice) before or after
    parsing, so every caller can take what it returns at face value.
*/
namespace SavedXml
{
    /** The parsed document, or null when it does not parse or could not be parsed safely. */
    std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    /** Reads an integer attribute as juce::String::getIntValue does, minus its overflow on extreme values. */
    int getIntAttribute (const juce::XmlElement& element, juce::StringRef name, int defaultValue);
}
