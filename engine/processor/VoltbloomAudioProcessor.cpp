// The processor's face: buses, parameters, preparation and processBlock as the list of its steps.
#include "VoltbloomAudioProcessor.h"

#include "DiagnosticLog.h"
#include "VoltbloomAudioProcessorEditor.h"

// Declares one mono input and twelve stereo outputs: "Main" at bus 0, "Node1" to "Node10" at buses
// 1 to 10, and "Cabinet" at bus 11. copyNodesToBuses depends on this order, because it sends node
// buffer k to output bus k + 1.
juce::AudioProcessor::BusesProperties VoltbloomAudioProcessor::makeBuses()
{
    auto buses = juce::AudioProcessor::BusesProperties()
                     .withInput ("Input", juce::AudioChannelSet::mono(), true)
                     .withOutput ("Main", juce::AudioChannelSet::stereo(), true);

    // Bus index equals the node number here, so node buffer 0 reaches "Node1" at bus 1.
    for (int node = 1; node <= 10; ++node)
        buses = buses.withOutput ("Node" + juce::String (node), juce::AudioChannelSet::stereo(), true);

    return buses.withOutput ("Cabinet", juce::AudioChannelSet::stereo(), true);
}

namespace
{
    // The -100 dB floor makes any trim at or below -100 dB return a gain of exactly 0. As an
    // example, -6 dB gives about 0.501.
    float trimGain (float decibels)
    {
        // 0 dB, where the trims usually sit, is exactly unity: no power function needed.
        return decibels == 0.0f ? 1.0f : juce::Decibels::decibelsToGain (decibels, -100.0f);
    }
}

//==============================================================================
VoltbloomAudioProcessor::VoltbloomAudioProcessor()
    : juce::AudioProcessor (makeBuses()),
      parameters (*this, nullptr, "Parameters", createParameterLayout())
{
    spectrumWindow = SpectrumBands::makeWindow();

    // Bands start at -60 dB, the same floor the meters' atomics start at.
    for (auto& band : spectrumBands)
        band.store (-60.0f, std::memory_order_relaxed);

    // The matrix and feedback flags are cleared before the factory presets are built and before
    // routing is marked valid.
    clearRoutingMatrix();
    for (auto& flag : feedbackDestinations)
        flag.store (false);

    appendFactoryPresets();

    routingValid.store (true);
    hasFeedback.store (false);

    // A user file that fails after it has been read reports through this callback. The callback
    // puts the built-in response's names back in place of the failed file.
    impulseResponseLoader.onFailure = [this] (const juce::String& path, const juce::String& reason)
    {
        showBuiltInAfterFailure (path, reason);
    };
}

VoltbloomAudioProcessor::~VoltbloomAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout VoltbloomAudioProcessor::createParameterLayout()
{
    return ParameterTable::createLayout();
}

//==============================================================================
const juce::String VoltbloomAudioProcessor::getName() const { return "Voltbloom"; }
double VoltbloomAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool VoltbloomAudioProcessor::acceptsMidi() const { return false; }
bool VoltbloomAudioProcessor::producesMidi() const { return false; }
bool VoltbloomAudioProcessor::isMidiEffect() const { return false; }

// The returned editor is owned by the caller.
juce::AudioProcessorEditor* VoltbloomAudioProcessor::createEditor() { return new VoltbloomAudioProcessorEditor (*this); }
bool VoltbloomAudioProcessor::hasEditor() const { return true; }

// There is a single unnamed program; factory and user presets bypass the host's program list.
int VoltbloomAudioProcessor::getNumPrograms() { return 1; }
int VoltbloomAudioProcessor::getCurrentProgram() { return 0; }
void VoltbloomAudioProcessor::setCurrentProgram (int) {}
const juce::String VoltbloomAudioProcessor::getProgramName (int) { return {}; }
void VoltbloomAudioProcessor::changeProgramName (int, const juce::String&) {}

// Only the first input bus and the main output are checked: the input must be mono or stereo, and
// the main output must be stereo. An empty bus list yields a disabled set and is refused. The node
// and cabinet buses are not checked.
bool VoltbloomAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.inputBuses.getReference (0);
    if (input != juce::AudioChannelSet::mono() && input != juce::AudioChannelSet::stereo())
        return false;

    const auto output = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.outputBuses.getReference (0);
    return output == juce::AudioChannelSet::stereo();
}

//==============================================================================
void VoltbloomAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const auto startMs = juce::Time::getMillisecondCounterHiRes();

    currentSampleRate = sampleRate;

    // Each node buffer gets one channel per output channel of all buses together and is always
    // maxBlockSize long, whatever the host's block size. processBlock therefore skips the
    // amplifier for longer blocks.
    for (auto& node : nodeBuffers)
    {
        node.setSize (getTotalNumOutputChannels(), maxBlockSize);
        node.clear();
    }

    for (auto& oversampler : oversamplers)
    {
        oversampler.reset();
        // Preparing for at least maxBlockSize means any block the amplifier accepts fits without
        // the re-initialisation in amplify.
        oversampler.initProcessing ((size_t) juce::jmax (samplesPerBlock, maxBlockSize));
    }

    resetAutogain();

    // Any ramp not yet taken is dropped. The smoother is re-set to half a second at the new rate,
    // for example 24000 steps at 48 kHz, and starts at unity.
    presetFadeHandover.clear();
    presetFadeGain.reset ((int) std::floor (0.5 * sampleRate));
    presetFadeGain.setCurrentAndTargetValue (1.0f);
    presetFadeActive.store (false, std::memory_order_release);

    // jmax keeps the prepared block size at 1 or more when the host reports 0.
    convolutionBlockSize = juce::jmax (samplesPerBlock, 1);
    convolution.prepare ({ sampleRate, (juce::uint32) convolutionBlockSize, (juce::uint32) getTotalNumOutputChannels() });
    convolutionResetPending.store (false);

    // The built-in response is loaded only when no response is loaded yet, so a user response
    // survives a re-prepare.
    if (! irLoaded.load())
        loadBuiltInImpulseResponse();

    DiagnosticLog::writeLine ("TIMING: prepareToPlay total: "
                              + DiagnosticLog::formatMilliseconds (juce::Time::getMillisecondCounterHiRes() - startMs) + "ms");

    // Latency is read from the first oversampler, the 2x one, whatever factor is selected, and a
    // fixed 29 samples is added to it.
    const auto latency = (int) oversamplers[0].getLatencyInSamples();
    setLatencySamples (latency + 29);
}

void VoltbloomAudioProcessor::releaseResources()
{
    // After release, processAmplifier finds no room in the node buffers and sends taps to
    // discardedTap.
    for (auto& node : nodeBuffers)
        node.setSize (0, 0);
}

void VoltbloomAudioProcessor::startPresetFade()
{
    const auto rate = getSampleRate();
    // Before prepareToPlay the rate is 0, so the fade falls back to 24000 steps. At 44100 Hz the
    // fade is floor(22050.0) = 22050 steps.
    const auto length = rate > 0.0 ? (int) std::floor (0.5 * rate) : 24000;

    // A length below one step posts a flat ramp at unity, which means no fade. The ramp is posted
    // before the flag is raised, so takePresetFadeRamp takes the ramp in the same block that sees
    // the flag.
    presetFadeHandover.post (length >= 1 ? FadeRampHandover::Ramp { 0.0316f, length } : FadeRampHandover::Ramp { 1.0f, 0 });
    presetFadeActive.store (true, std::memory_order_release);
}

//==============================================================================
void VoltbloomAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const auto n = buffer.getNumSamples();

    // Unused outputs are cleared even when bypassed, so bypass passes the input channels through
    // and leaves the remaining outputs silent.
    const auto bypassed = raw[ParameterTable::bypass] > 0.5f;
    clearUnusedOutputs (buffer, n);
    if (bypassed)
        return;

    copyMonoInput (buffer, n);
    silenceNonFiniteInput (buffer, n);
    takePresetFadeRamp();
    applyTrim (buffer, n, raw[ParameterTable::inputTrim], false);
    updateInputMeter (buffer, n);

    // Blocks longer than the node buffers skip the amplifier and the node buses, and the input
    // passes on trimmed but not amplified.
    if (n <= maxBlockSize)
    {
        amplify (buffer, n);
        copyNodesToBuses (buffer, n);
    }

    // The routing mix runs twice. This first pass comes before autogain and the cabinet; the
    // second pass, after the cabinet tap, has cabinetPass set.
    applyCustomRouting (buffer, n, false);
    processAutogain (buffer, n);

    if (irLoaded.load (std::memory_order_acquire))
        processCabinet (buffer);

    applyTrim (buffer, n, raw[ParameterTable::outputTrim], true);
    // The tap is copied after the output trim, so node 10 holds the trimmed cabinet output before
    // the second routing pass reads it.
    copyCabinetTap (buffer, n);
    applyCustomRouting (buffer, n, true);
    // The fade comes last before metering, so the output meter shows the faded level.
    applyPresetFade (buffer, n);

    updateOutputMeter (buffer, n);
    updateReadouts();
}

//==============================================================================
void VoltbloomAudioProcessor::clearUnusedOutputs (juce::AudioBuffer<float>& buffer, int n)
{
    if (buffer.hasBeenCleared())
        return;

    // Clearing starts at the first channel without an input. With a mono input this clears channel
    // 1, which copyMonoInput then refills from channel 0.
    const auto lastOutput = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
    for (auto channel = getTotalNumInputChannels(); channel < lastOutput; ++channel)
        buffer.clear (channel, 0, n);
}

void VoltbloomAudioProcessor::copyMonoInput (juce::AudioBuffer<float>& buffer, int n)
{
    if (getTotalNumInputChannels() == 1 && getTotalNumOutputChannels() >= 2 && buffer.getNumChannels() >= 2
        && n >= 1 && ! buffer.hasBeenCleared())
        buffer.copyFrom (1, 0, buffer, 0, 0, n);
}

void VoltbloomAudioProcessor::silenceNonFiniteInput (juce::AudioBuffer<float>& buffer, int n)
{
    if (buffer.hasBeenCleared())
        return;

    // A NaN or infinity would poison the oversamplers' filters and the convolution for good;
    // as silence it costs the one sample it replaces.
    for (int channel = 0; channel < juce::jmin (2, buffer.getNumChannels()); ++channel)
    {
        auto* data = buffer.getWritePointer (channel);
        for (int i = 0; i < n; ++i)
            data[i] = std::isfinite (data[i]) ? data[i] : 0.0f;
    }
}

void VoltbloomAudioProcessor::takePresetFadeRamp()
{
    FadeRampHandover::Ramp ramp;
    // A flat ramp (start 1.0, 0 steps) leaves the smoother at unity with nothing to smooth.
    if (presetFadeHandover.take (ramp))
    {
        presetFadeGain.reset (ramp.steps);
        presetFadeGain.setCurrentAndTargetValue (ramp.start);
        presetFadeGain.setTargetValue (1.0f);
    }

    // The flag is lowered only at the start of a block after the ramp has run out, so the last
    // block of a ramp is still faded.
    if (presetFadeActive.load (std::memory_order_acquire) && ! presetFadeGain.isSmoothing())
        presetFadeActive.store (false, std::memory_order_release);
}

void VoltbloomAudioProcessor::applyTrim (juce::AudioBuffer<float>& buffer, int n, float decibels, bool everyChannel)
{
    const auto gain = trimGain (decibels);

    // The output trim covers every channel, including the node and cabinet buses. The input trim
    // covers only channels 0 and 1, and it runs even on a cleared buffer.
    if (everyChannel)
    {
        if (! buffer.hasBeenCleared())
            buffer.applyGain (0, n, gain);
        return;
    }

    for (int channel = 0; channel < juce::jmin (2, buffer.getNumChannels()); ++channel)
        buffer.applyGain (channel, 0, n, gain);
}

void VoltbloomAudioProcessor::amplify (juce::AudioBuffer<float>& buffer, int n)
{
    if (n < 1)
        return;

    // One read of every parameter per block: a change lands at a block boundary.
    const auto settings = AmplifierSettings::fromParameters (raw);
    // 0 means base rate. Settings 1 to 3 pick the oversampler at index os - 1, whose factor is
    // 2^os. For example, os = 2 selects the 4x oversampler and turns 512 samples into 2048.
    const auto os = juce::jlimit (0, 3, (int) raw[ParameterTable::oversampling]);

    if (os != 0 && buffer.getNumChannels() > 1)
    {
        auto& oversampler = oversamplers[(size_t) (os - 1)];
        juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 2, 0, (size_t) n);

        auto up = oversampler.processSamplesUp (block);
        if (up.getNumSamples() == 0)
        {
            // Only reached when the oversampler was never readied for this block length.
            oversampler.reset();
            oversampler.initProcessing ((size_t) n);
            up = oversampler.processSamplesUp (block);
        }

        // If the up-sampled block is still empty, processing falls through to the base-rate loop
        // below.
        if (up.getNumSamples() > 0)
        {
            for (int channel = 0; channel < 2; ++channel)
                processAmplifier (settings, up.getChannelPointer ((size_t) channel), (int) up.getNumSamples(), channel, os);
            oversampler.processSamplesDown (block);
            return;
        }
    }

    // The base-rate path also handles a one-channel buffer, even when oversampling is selected.
    for (int channel = 0; channel < juce::jmin (2, buffer.getNumChannels()); ++channel)
        processAmplifier (settings, buffer.getWritePointer (channel), n, channel, 0);
}

void VoltbloomAudioProcessor::copyNodesToBuses (juce::AudioBuffer<float>& buffer, int n)
{
    // The node buses come after the main output's channels: a buffer without more channels
    // than those (the standalone app's) has none of theirs to fill.
    if (buffer.getNumChannels() <= getMainBusNumOutputChannels())
        return;

    for (int node = 0; node < 10; ++node)
    {
        // Buses are counted from 1, so a host with fewer node buses stops the loop early.
        if (node + 1 >= getBusCount (false))
            break;

        auto* bus = getBus (false, node + 1);
        if (bus == nullptr || ! bus->isEnabled())
            continue;

        const auto busStart = bus->getChannelIndexInProcessBlockBuffer (0);
        const auto& source = nodeBuffers[(size_t) node];
        const auto channels = juce::jmin (bus->getNumberOfChannels(), source.getNumChannels());

        for (int channel = 0; channel < channels && busStart + channel < buffer.getNumChannels(); ++channel)
        {
            // A node buffer that is flagged silent clears its bus, so the bus never holds stale
            // audio.
            if (source.hasBeenCleared())
                buffer.clear (busStart + channel, 0, n);
            else
                buffer.copyFrom (busStart + channel, 0, source, channel, 0, n);
        }
    }
}

void VoltbloomAudioProcessor::copyCabinetTap (const juce::AudioBuffer<float>& buffer, int n)
{
    if (n < 1)
        return;

    auto& cabinetTap = nodeBuffers[(size_t) cabinetNode];
    // Only as much of the block as node 10 can hold is copied into it.
    const auto tapSamples = juce::jmin (n, cabinetTap.getNumSamples());
    const auto channels = juce::jmin (2, buffer.getNumChannels(), cabinetTap.getNumChannels());

    for (int channel = 0; channel < channels; ++channel)
    {
        if (buffer.hasBeenCleared())
            cabinetTap.clear (channel, 0, tapSamples);
        else if (tapSamples > 0)
            cabinetTap.copyFrom (channel, 0, buffer, channel, 0, tapSamples);
    }
}

void VoltbloomAudioProcessor::applyPresetFade (juce::AudioBuffer<float>& buffer, int n)
{
    if (presetFadeActive.load (std::memory_order_acquire) || presetFadeGain.isSmoothing())
        GainRamp::apply (presetFadeGain, buffer, n);
}

//==============================================================================
void VoltbloomAudioProcessor::processAmplifier (const AmplifierSettings& settings, float* data, int numSamples,
                                                int channel, int tapShift)
{
    // Gives the tap count at base rate. For example, 2048 up-sampled samples with tapShift 2 give
    // (2047 >> 2) + 1 = 512.
    const auto tapSamples = ((numSamples - 1) >> tapShift) + 1;

    AmplifierChain::Taps taps {};
    for (size_t k = 0; k < taps.size(); ++k)
    {
        auto& node = nodeBuffers[k];
        // A tap that does not fit in its node buffer (too few channels or samples) is written to
        // discardedTap, which is maxBlockSize long.
        const auto fits = channel < node.getNumChannels() && tapSamples <= node.getNumSamples();
        // getWritePointer also clears the buffer's all-silent flag, so later copies read the data.
        taps[k] = fits ? node.getWritePointer (channel) : discardedTap.data();
    }

    amplifierChain.process (settings, data, numSamples, taps, tapShift);
}

float VoltbloomAudioProcessor::processSample (float x, int channel, int sampleIndex)
{
    std::array<float, AmplifierSettings::numTaps> nodes;
    // The parameters are read again on every call, unlike the once-per-block read in amplify.
    const auto y = AmplifierStages::processSample (x, AmplifierSettings::fromParameters (raw), nodes);

    for (size_t k = 0; k < nodes.size(); ++k)
        nodeBuffers[k].getWritePointer (channel)[sampleIndex] = nodes[k];

    return y;
}

float VoltbloomAudioProcessor::processV1BGainStage (float x, int)
{
    // A single stage alone. The parameters are read on every call, and the channel argument is not
    // used.
    return AmplifierStages::v1bGainStage (x, AmplifierSettings::fromParameters (raw));
}

float VoltbloomAudioProcessor::processToneStack (float x, int)
{
    return AmplifierStages::toneStack (x, AmplifierSettings::fromParameters (raw));
}

float VoltbloomAudioProcessor::processMasterStage (float x, int)
{
    return AmplifierStages::masterStage (x, AmplifierSettings::fromParameters (raw));
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The host takes ownership of the new processor.
    return new VoltbloomAudioProcessor();
}
