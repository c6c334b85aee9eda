#include "VoltbloomAudioProcessor.h"

void VoltbloomAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void VoltbloomAudioProcessor::setStateInformation (const void*, int) {}
std::unique_ptr<juce::XmlElement> VoltbloomAudioProcessor::createRoutingElement() const { return {}; }
void VoltbloomAudioProcessor::applyRoutingElement (const juce::XmlElement&) {}
