#include "VoltbloomAudioProcessorEditor.h"

#include "VoltbloomAudioProcessor.h"

VoltbloomAudioProcessorEditor::VoltbloomAudioProcessorEditor (VoltbloomAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p)
{
    setSize (483, 578);
}

VoltbloomAudioProcessorEditor::~VoltbloomAudioProcessorEditor() = default;

void VoltbloomAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1a1a1a));

    const juce::Font font (juce::FontOptions (36.0f, juce::Font::bold));
    juce::AttributedString title;
    title.append ("Volt", font, juce::Colours::white);
    title.append ("bloom", font, juce::Colour (0xffd4af37));
    title.setJustification (juce::Justification::centred);
    title.draw (g, getLocalBounds().toFloat());
}
