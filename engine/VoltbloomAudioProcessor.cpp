/*
 * Builds the amplifier processor and runs its audio. The constructor sets up buses, parameters,
 * the spectrum window and an empty routing matrix. prepareToPlay must run before processBlock,
 * since it sizes the node buffers, readies the oversamplers and convolution, and resets the preset
 * fade. Each block goes through input trim, the amplifier (oversampled when chosen), copies to the
 * Node buses, routing, autogain, cabinet, output trim, a cabinet tap, routing again and the fade.
 * startPresetFade hands its ramp to the audio thread through presetFadeHandover.
 */
#include "VoltbloomAudioProcessor.h"

#include "DiagnosticLog.h"
#include "VoltbloomAudioProcessorEditor.h"

// Bus order fixes channel positions: Main is output bus 0, Node1 to Node10 are buses 1 to 10
// (processBlock feeds bus k from nodeBuffers[k - 1]), and Cabinet is bus 11.
juce::AudioProcessor::BusesProperties VoltbloomAudioProcessor::makeBuses()
{
    auto buses = juce::AudioProcessor::BusesProperties()
                     .withInput ("Input", juce::AudioChannelSet::mono(), true)
                     .withOutput ("Main", juce::AudioChannelSet::stereo(), true);

    for (int node = 1; node <= 10; ++node)
        buses = buses.withOutput ("Node" + juce::String (node), juce::AudioChannelSet::stereo(), true);

    return buses.withOutput ("Cabinet", juce::AudioChannelSet::stereo(), true);
}

namespace
{
    // The ID must exist in createParameterLayout; the null check is only a debug assertion.
    std::atomic<float>* rawValue (juce::AudioProcessorValueTreeState& tree, const char* id)
    {
        auto* value = tree.getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    }

    // Anything at or below -100 dB gives 0; +6 dB gives about 2.0.
    float trimGain (float decibels)
    {
        return juce::Decibels::decibelsToGain (decibels, -100.0f);
    }
}

//==============================================================================
VoltbloomAudioProcessor::RawParameters::RawParameters (juce::AudioProcessorValueTreeState& tree)
    : bypass (rawValue (tree, "bypass")),
      inputDest (rawValue (tree, "input_dest")),
      preampGain (rawValue (tree, "preamp_gain")),
      bass (rawValue (tree, "bass")),
      middle (rawValue (tree, "middle")),
      treble (rawValue (tree, "treble")),
      presence (rawValue (tree, "presence")),
      masterVolume (rawValue (tree, "master_volume")),
      variacVoltage (rawValue (tree, "variac_voltage")),
      biasAdjust (rawValue (tree, "bias_adjust")),
      modGainBoost (rawValue (tree, "mod_gain_boost")),
      modPlexiMid (rawValue (tree, "mod_plexi_mid")),
      modInputWarmth (rawValue (tree, "mod_input_warmth")),
      modBeef (rawValue (tree, "mod_beef")),
      modTightBass (rawValue (tree, "mod_tight_bass")),
      autogain (rawValue (tree, "autogain")),
      oversampling (rawValue (tree, "oversampling")),
      spectrumViz (rawValue (tree, "spectrum_viz")),
      inputTrim (rawValue (tree, "input_trim")),
      outputTrim (rawValue (tree, "output_trim"))
{
}

//==============================================================================
VoltbloomAudioProcessor::VoltbloomAudioProcessor()
    : juce::AudioProcessor (makeBuses()),
      parameters (*this, nullptr, "Parameters", createParameterLayout())
{
    // The Hann table is rescaled so its values sum to fftSize, a mean of 1; a plain Hann window
    // averages about 0.5, so each value ends up roughly doubled and the window does not lower
    // spectrum levels.
    const auto hann = juce::dsp::WindowingFunction<float>::hann;
    juce::dsp::WindowingFunction<float>::fillWindowingTables (spectrumWindow.data(), (size_t) fftSize, hann, false);
    float windowSum = 0.0f;
    for (auto w : spectrumWindow)
        windowSum += w;
    for (auto& w : spectrumWindow)
        w *= (float) fftSize / windowSum;

    for (auto& band : spectrumBands)
        band.store (-60.0f, std::memory_order_relaxed);

    // routingValid and hasFeedback are set only after the factory presets are appended.
    clearRoutingMatrix();
    for (auto& flag : feedbackDestinations)
        flag.store (false);

    appendFactoryPresets();

    routingValid.store (true);
    hasFeedback.store (false);

    impulseResponseLoader.onFailure = [this] (const juce::String& path, const juce::String& reason)
    {
        showBuiltInAfterFailure (path, reason);
    };
}

VoltbloomAudioProcessor::~VoltbloomAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout VoltbloomAudioProcessor::createParameterLayout()
{
    using namespace juce;

    // Every ID carries version 1; knob makes a linear float range stepped by interval.
    const auto id = [] (const char* name) { return ParameterID { name, 1 }; };
    const auto knob = [&] (const char* name, const char* label, float start, float end, float def, float interval,
                           const char* unit = "") {
        return std::make_unique<AudioParameterFloat> (id (name), label, NormalisableRange<float> (start, end, interval), def,
                                                      AudioParameterFloatAttributes().withLabel (unit));
    };
    // input_dest's raw value is an index into this list, which AmplifierSettings::fromParameters
    // turns into the first amplifier node: Normal (0) and Node1 (1) both start at node 0, Node5 at
    // node 4, and Cabinet (11) is capped at the last tap.
    const auto nodeChoices = StringArray { "Normal", "Node1", "Node2", "Node3", "Node4", "Node5", "Node6",
                                           "Node7", "Node8", "Node9", "Node10", "Cabinet" };

    AudioProcessorValueTreeState::ParameterLayout layout;
    // Choice raw values are indices into AmplifierStages' tables, so choice order must match them;
    // preamp_gain and master_volume reach 11 because values above 10 switch to steeper drive and
    // master saturation.
    layout.add (std::make_unique<AudioParameterBool> (id ("bypass"), "Bypass", false),
                std::make_unique<AudioParameterChoice> (id ("input_dest"), "Input Destination", nodeChoices, 0),
                knob ("preamp_gain", "Preamp Gain", 0.0f, 11.0f, 5.0f, 0.1f),
                knob ("bass", "Bass", 0.0f, 10.0f, 5.0f, 0.1f),
                knob ("middle", "Middle", 0.0f, 10.0f, 5.0f, 0.1f),
                knob ("treble", "Treble", 0.0f, 10.0f, 5.0f, 0.1f),
                knob ("presence", "Presence", 0.0f, 10.0f, 5.0f, 0.1f),
                knob ("master_volume", "Master Volume", 0.0f, 11.0f, 3.0f, 0.1f),
                std::make_unique<AudioParameterChoice> (id ("variac_voltage"), "Variac Voltage",
                                                        StringArray { "90V", "100V", "110V", "115V", "120V" }, 4),
                knob ("bias_adjust", "Bias Adjust (RV1)", 0.0f, 100.0f, 50.0f, 1.0f, "%"),
                std::make_unique<AudioParameterChoice> (id ("mod_gain_boost"), "Gain Boost Mod",
                                                        StringArray { "Off", "Moderate", "Insane" }, 0),
                std::make_unique<AudioParameterBool> (id ("mod_plexi_mid"), "Plexi Mid Mod", false),
                std::make_unique<AudioParameterChoice> (id ("mod_input_warmth"), "Input Warmth Mod",
                                                        StringArray { "Stock", "Classic", "Dark", "VeryDark" }, 0),
                std::make_unique<AudioParameterBool> (id ("mod_beef"), "Beef Mod", false),
                std::make_unique<AudioParameterBool> (id ("mod_tight_bass"), "Tight Bass Mod", false),
                std::make_unique<AudioParameterBool> (id ("autogain"), "Autogain", true),
                std::make_unique<AudioParameterChoice> (id ("oversampling"), "Oversampling",
                                                        StringArray { "1X", "2X", "4X", "8X" }, 0),
                std::make_unique<AudioParameterBool> (id ("spectrum_viz"), "Spectrum Analyzers", true),
                knob ("input_trim", "Input Trim", -12.0f, 12.0f, 0.0f, 0.1f, "dB"),
                knob ("output_trim", "Output Trim", -12.0f, 12.0f, 0.0f, 0.1f, "dB"));
    return layout;
}

//==============================================================================
const juce::String VoltbloomAudioProcessor::getName() const { return "Voltbloom"; }
double VoltbloomAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool VoltbloomAudioProcessor::acceptsMidi() const { return false; }
bool VoltbloomAudioProcessor::producesMidi() const { return false; }
bool VoltbloomAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* VoltbloomAudioProcessor::createEditor() { return new VoltbloomAudioProcessorEditor (*this); }
bool VoltbloomAudioProcessor::hasEditor() const { return true; }

int VoltbloomAudioProcessor::getNumPrograms() { return 1; }
int VoltbloomAudioProcessor::getCurrentProgram() { return 0; }
void VoltbloomAudioProcessor::setCurrentProgram (int) {}
const juce::String VoltbloomAudioProcessor::getProgramName (int) { return {}; }
void VoltbloomAudioProcessor::changeProgramName (int, const juce::String&) {}

// Only the first input and first output buses are checked: input mono or stereo (no input bus
// fails) and main output stereo.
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

    for (auto& node : nodeBuffers)
    {
        // Node buffers always hold maxBlockSize samples; processBlock runs the amplifier and node
        // copies only for blocks that fit.
        node.setSize (getTotalNumOutputChannels(), maxBlockSize);
        node.clear();
    }

    for (auto& oversampler : oversamplers)
    {
        oversampler.reset();
        // Readied for at least maxBlockSize samples, so smaller host blocks never need
        // processBlock's re-initialisation.
        oversampler.initProcessing ((size_t) juce::jmax (samplesPerBlock, maxBlockSize));
    }

    resetAutogain();

    presetFadeHandover.clear();
    // Half a second of steps (24000 at 48 kHz), but already at its target of 1, so nothing fades
    // until startPresetFade posts a ramp.
    presetFadeGain.reset ((int) std::floor (0.5 * sampleRate));
    presetFadeGain.setCurrentAndTargetValue (1.0f);
    presetFadeActive.store (false, std::memory_order_release);

    // jmax keeps the convolution block size at least 1 when the host reports 0.
    convolutionBlockSize = juce::jmax (samplesPerBlock, 1);
    convolution.prepare ({ sampleRate, (juce::uint32) convolutionBlockSize, (juce::uint32) getTotalNumOutputChannels() });
    convolutionResetPending.store (false);

    // The built-in response loads only when irLoaded is false, so a loaded user IR is not replaced
    // on re-prepare.
    if (! irLoaded.load())
        loadBuiltInImpulseResponse();

    DiagnosticLog::writeLine ("TIMING: prepareToPlay total: "
                              + DiagnosticLog::formatMilliseconds (juce::Time::getMillisecondCounterHiRes() - startMs) + "ms");

    // Reported latency is oversamplers[0]'s plus a fixed 29 samples.
    const auto latency = (int) oversamplers[0].getLatencyInSamples();
    setLatencySamples (latency + 29);
}

// With zero-sized node buffers, processBlock copies nothing to the Node buses or the cabinet tap.
void VoltbloomAudioProcessor::releaseResources()
{
    for (auto& node : nodeBuffers)
        node.setSize (0, 0);
}

// Posts a ramp from 0.0316 (about -30 dB) up to 1 over half a second, or 24000 steps when no rate
// is known; processBlock takes it on its next call. A rate below 2 Hz gives length 0 and a ramp
// starting at 1, so no fade.
void VoltbloomAudioProcessor::startPresetFade()
{
    const auto rate = getSampleRate();
    const auto length = rate > 0.0 ? (int) std::floor (0.5 * rate) : 24000;

    presetFadeHandover.post (length >= 1 ? FadeRampHandover::Ramp { 0.0316f, length } : FadeRampHandover::Ramp { 1.0f, 0 });
    presetFadeActive.store (true, std::memory_order_release);
}

//==============================================================================
void VoltbloomAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto n = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();
    const auto processedChannels = juce::jmin (2, numChannels);
    const auto totalIn = getTotalNumInputChannels();
    const auto totalOut = juce::jmin (getTotalNumOutputChannels(), numChannels);

    const auto bypassed = raw.bypass->load() > 0.5f;

    // Output channels with no matching input may hold stale data from the host, so they are
    // cleared before anything else, bypass included.
    if (! buffer.hasBeenCleared())
        for (auto channel = totalIn; channel < totalOut; ++channel)
            buffer.clear (channel, 0, n);

    if (bypassed)
        return;

    // Copying the mono input to channel 1 lets both channels carry it through the stereo amplifier
    // and routing.
    if (totalIn == 1 && getTotalNumOutputChannels() >= 2 && numChannels >= 2 && n >= 1 && ! buffer.hasBeenCleared())
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

    FadeRampHandover::Ramp ramp;
    // A newly posted ramp restarts the smoother at the ramp's start gain, heading for 1.
    if (presetFadeHandover.take (ramp))
    {
        presetFadeGain.reset (ramp.steps);
        presetFadeGain.setCurrentAndTargetValue (ramp.start);
        presetFadeGain.setTargetValue (1.0f);
    }

    // The flag drops only once a taken ramp has finished; until then the fade below keeps running.
    if (presetFadeActive.load (std::memory_order_acquire) && ! presetFadeGain.isSmoothing())
        presetFadeActive.store (false, std::memory_order_release);

    const auto inputGain = trimGain (raw.inputTrim->load());
    for (int channel = 0; channel < processedChannels; ++channel)
        buffer.applyGain (channel, 0, n, inputGain);

    updateInputMeter (buffer, n);

    if (n <= maxBlockSize)
    {
        // os is 0 to 3 for 1X to 8X and picks oversamplers[os - 1]; a mono buffer stays at the
        // base rate.
        const auto os = juce::jlimit (0, 3, (int) raw.oversampling->load());
        auto amplifiedOversampled = false;

        if (os != 0 && numChannels > 1 && n >= 1)
        {
            auto& oversampler = oversamplers[(size_t) (os - 1)];
            juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 2, 0, (size_t) n);

            auto up = oversampler.processSamplesUp (block);
            // An empty upsampled block means the oversampler was prepared for a shorter length;
            // re-initialising to n and retrying once lets this block still be oversampled,
            // otherwise the base-rate path below runs.
            if (up.getNumSamples() == 0)
            {
                // Only reached when the oversampler was never readied for this block length.
                oversampler.reset();
                oversampler.initProcessing ((size_t) n);
                up = oversampler.processSamplesUp (block);
            }

            if (up.getNumSamples() > 0)
            {
                const auto upSamples = (int) up.getNumSamples();
                for (int channel = 0; channel < 2; ++channel)
                {
                    auto* data = up.getChannelPointer ((size_t) channel);
                    for (int j = 0; j < upSamples; ++j)
                        data[j] = processSample (data[j], channel, j >> os);
                }
                oversampler.processSamplesDown (block);
                amplifiedOversampled = true;
            }
        }

        // Taken at 1X, with a mono buffer, or when the oversampler produced nothing.
        if (! amplifiedOversampled && n >= 1)
        {
            for (int channel = 0; channel < processedChannels; ++channel)
            {
                auto* data = buffer.getWritePointer (channel);
                for (int i = 0; i < n; ++i)
                    data[i] = processSample (data[i], channel, i);
            }
        }

        // The loop stops when the host has fewer buses and skips disabled ones; a cleared node
        // buffer clears its bus instead of copying.
        for (int node = 0; node < 10; ++node)
        {
            if (node + 1 >= getBusCount (false))
                break;

            auto* bus = getBus (false, node + 1);
            if (bus == nullptr || ! bus->isEnabled())
                continue;

            const auto busStart = bus->getChannelIndexInProcessBlockBuffer (0);
            const auto& source = nodeBuffers[(size_t) node];
            const auto channels = juce::jmin (bus->getNumberOfChannels(), source.getNumChannels());

            // Channels are bounded by both bus and buffer, so a short host buffer drops the extra
            // channels.
            for (int channel = 0; channel < channels && busStart + channel < numChannels; ++channel)
            {
                if (source.hasBeenCleared())
                    buffer.clear (busStart + channel, 0, n);
                else
                    buffer.copyFrom (busStart + channel, 0, source, channel, 0, n);
            }
        }
    }

    // Routing runs twice: with false before autogain and cabinet, with true after the cabinet tap
    // below is refreshed.
    applyCustomRouting (buffer, n, false);

    processAutogain (buffer, n);

    if (irLoaded.load (std::memory_order_acquire))
        processCabinet (buffer);

    // Output trim covers every channel, unlike input trim's first two.
    if (! buffer.hasBeenCleared())
        buffer.applyGain (0, n, trimGain (raw.outputTrim->load()));

    if (n >= 1)
    {
        // The cabinet node's buffer takes this block's output after cabinet and output trim, so
        // the second routing pass sees it; the buffer's length limits the copy.
        auto& cabinetTap = nodeBuffers[(size_t) cabinetNode];
        const auto tapSamples = juce::jmin (n, cabinetTap.getNumSamples());

        for (int channel = 0; channel < juce::jmin (processedChannels, cabinetTap.getNumChannels()); ++channel)
        {
            if (buffer.hasBeenCleared())
                cabinetTap.clear (channel, 0, tapSamples);
            else if (tapSamples > 0)
                cabinetTap.copyFrom (channel, 0, buffer, channel, 0, tapSamples);
        }
    }

    applyCustomRouting (buffer, n, true);

    // One shared gain per sample scales channels 0 and 1, after all routing, while the flag is set
    // or the smoother still moves.
    if ((presetFadeActive.load (std::memory_order_acquire) || presetFadeGain.isSmoothing()) && n >= 1)
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = processedChannels > 1 ? buffer.getWritePointer (1) : nullptr;

        for (int i = 0; i < n; ++i)
        {
            const auto gain = presetFadeGain.getNextValue();
            left[i] *= gain;
            if (right != nullptr)
                right[i] *= gain;
        }
    }

    updateOutputMeter (buffer, n);
    updateReadouts();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // JUCE's plugin entry point; the host owns the returned processor.
    return new VoltbloomAudioProcessor();
}
