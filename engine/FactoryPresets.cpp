/*
 * Factory preset hook; it adds nothing.
 */
#include "VoltbloomAudioProcessor.h"

void VoltbloomAudioProcessor::appendFactoryPresets() {}
