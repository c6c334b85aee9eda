#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class VoltbloomAudioProcessor;

/** The editor window's content: for now only the loading splash. */
class VoltbloomAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    explicit VoltbloomAudioProcessorEditor (VoltbloomAudioProcessor&);
    ~VoltbloomAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;

private:
    VoltbloomAudioProcessor& processorRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoltbloomAudioProcessorEditor)
};
