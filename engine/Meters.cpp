#include "VoltbloomAudioProcessor.h"

void VoltbloomAudioProcessor::updateInputMeter (const juce::AudioBuffer<float>&, int) {}
void VoltbloomAudioProcessor::updateOutputMeter (const juce::AudioBuffer<float>&, int) {}
void VoltbloomAudioProcessor::computeSpectrumBands() {}
void VoltbloomAudioProcessor::updateReadouts() {}
