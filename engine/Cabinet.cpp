#include "VoltbloomAudioProcessor.h"

void VoltbloomAudioProcessor::loadBuiltInImpulseResponse() {}
void VoltbloomAudioProcessor::loadImpulseResponse (const juce::File&) {}
void VoltbloomAudioProcessor::clearImpulseResponse() {}
void VoltbloomAudioProcessor::processCabinet (juce::AudioBuffer<float>&) {}
