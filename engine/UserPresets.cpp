#include "VoltbloomAudioProcessor.h"

juce::File VoltbloomAudioProcessor::getUserPresetsFolder() const { return {}; }
bool VoltbloomAudioProcessor::saveUserPreset (const juce::File&) { return false; }
VoltbloomAudioProcessor::PresetLoadHints VoltbloomAudioProcessor::loadUserPresetWithHints (const juce::File&) { return {}; }
