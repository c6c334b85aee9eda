#include "VoltbloomAudioProcessor.h"

void VoltbloomAudioProcessor::captureParameterValues() {}

void VoltbloomAudioProcessor::resetAutogain()
{
    autogainState.store (idle);
    autogainWasOn = false;
    compensationGain = targetCompensation = 1.0f;
    autogainSmoother.reset ((int) std::floor (2.0 * currentSampleRate));
    autogainSmoother.setCurrentAndTargetValue (1.0f);
    autogainStatus.store (0, std::memory_order_relaxed);
}

void VoltbloomAudioProcessor::requestAutogainRecalibration() { autogainState.store (recalibrate); }
void VoltbloomAudioProcessor::processAutogain (juce::AudioBuffer<float>&, int) {}
float VoltbloomAudioProcessor::runSyntheticCalibration() { return 1.0f; }
