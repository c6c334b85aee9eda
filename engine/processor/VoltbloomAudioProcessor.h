#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <optional>
#include <vector>

#include "AmplifierStages.h"
#include "FadeRampHandover.h"
#include "GainRamp.h"
#include "ImpulseResponseLoader.h"
#include "ParameterTable.h"
#include "RoutingGraph.h"
#include "RoutingView.h"
#include "SpectrumBands.h"

/**
    The Voltbloom amplifier engine: a JCM800-style chain of memoryless gain and tanh stages
    whose eleven circuit points can be patched together, with autogain, oversampling, a
    cabinet convolution, meters, a spectrum and simulated power-supply readouts.

    Members are public on purpose: the editor drives routing, presets and the impulse
    response directly, and polls the published readouts from its timer.
*/
class VoltbloomAudioProcessor final : public juce::AudioProcessor
{
public:
    static constexpr int numNodes = 11;
    static constexpr int cabinetNode = 10;
    static constexpr int maxBlockSize = 8192;
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numSpectrumBands = 31;

    //==============================================================================
    /** One factory preset: normalised knob values, choice indices and the cables. */
    struct Preset
    {
        juce::String name;
        float preampGain = 0.5f, bass = 0.5f, middle = 0.5f, treble = 0.5f, presence = 0.5f, masterVolume = 0.5f;
        float biasAdjust = 50.0f;
        int variacIndex = 4;
        int inputDest = 0;
        bool modPlexiMid = false, modBeef = false, modTightBass = false;
        int modGainBoost = 0;
        int modInputWarmth = 0;
        std::array<std::array<bool, numNodes>, numNodes> routing {};
        bool expandCircuitPanel = false;
        bool expandPatchbayPanel = false;
    };

    /** The parameter values (and routing hash) that the last autogain calibration measured. */
    struct CapturedParameterValues
    {
        float preampGain = 0.0f, bass = 0.0f, middle = 0.0f, treble = 0.0f, presence = 0.0f, masterVolume = 0.0f;
        int modGainBoost = 0, modInputWarmth = 0, variacIndex = 4;
        float biasAdjust = 50.0f;
        juce::uint32 routingHash = 0;
    };

    /** What the page needs to know after a user preset was loaded. */
    struct PresetLoadHints
    {
        bool expandCircuitPanel = false;
        bool expandPatchbayPanel = false;
        int inputDest = 0;
    };

    enum AutogainState : int { idle = 0, recalibrate = 1, ramping = 2, locked = 3 };

    //==============================================================================
    VoltbloomAudioProcessor();
    ~VoltbloomAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout&) const override;

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** Runs one sample of one channel through the amplifier, writing the ten node taps. */
    float processSample (float x, int channel, int sampleIndex);
    /** The amplifier over a whole block of one channel (base rate or up-sampled): tap sample i
        gets the nodes of the last of the 2^tapShift samples that map to it. */
    void processAmplifier (const AmplifierSettings&, float* data, int numSamples, int channel, int tapShift);

    //==============================================================================
    // The steps of processBlock, in their order.
    /** Clears the output channels that have no input behind them. */
    void clearUnusedOutputs (juce::AudioBuffer<float>&, int numSamples);
    /** A mono input is processed on both channels. */
    void copyMonoInput (juce::AudioBuffer<float>&, int numSamples);
    /** NaN and infinite input samples become silence before anything else sees them. */
    void silenceNonFiniteInput (juce::AudioBuffer<float>&, int numSamples);
    /** Takes a new fade ramp from the preset loaders; lowers the fade flag once a ramp has run out. */
    void takePresetFadeRamp();
    /** Input trim (channels 0 and 1) or output trim (every channel). */
    void applyTrim (juce::AudioBuffer<float>&, int numSamples, float decibels, bool everyChannel);
    /** The amplifier on channels 0 and 1, oversampled by the chosen factor. */
    void amplify (juce::AudioBuffer<float>&, int numSamples);
    /** Nodes 0 to 9 onto the output buses "Node1" to "Node10". */
    void copyNodesToBuses (juce::AudioBuffer<float>&, int numSamples);
    /** The output after the cabinet and trim into node 10. */
    void copyCabinetTap (const juce::AudioBuffer<float>&, int numSamples);
    /** The fade-in after a preset load. */
    void applyPresetFade (juce::AudioBuffer<float>&, int numSamples);
    float processV1BGainStage (float x, int channel);
    float processToneStack (float x, int channel);
    float processMasterStage (float x, int channel);

    //==============================================================================
    // Routing (message-thread writers, audio-thread readers).
    void clearRoutingMatrix();
    bool detectCyclesDFS();
    bool hasCycleDFS (int node, std::vector<bool>& visited, std::vector<bool>& recursionStack);
    void identifyFeedbackPaths();
    void applyCustomRouting (juce::AudioBuffer<float>& buffer, int numSamples, bool cabinetPass);

    /** The one cycle-and-feedback detection that every routing writer runs after its last cell change. */
    void runCycleAndFeedbackDetection();
    /** Tells the audio thread that the cells or flags changed: the last step of every routing writer. */
    void publishRoutingChange();
    /** Audio thread: brings routingView up to date with the cells and flags. */
    void refreshRoutingView();
    /** Number of enabled cells, read from the matrix. */
    int countEnabledCells() const;
    /** Sum over enabled cells [s][d] of 31 * (s * 11 + d + 1). */
    juce::uint32 computeRoutingHash() const;
    /** The cells as they are now, one atomic load each. */
    RoutingGraph::Matrix routingSnapshot() const;

    /** The one way to change a single cable: the cell, the count by one step, then detection.
        Returns the connection count after the change. */
    int setRoutingCell (int source, int destination, bool connected);
    /** The one way to replace every cable at once: all 121 cells, the count, then detection. */
    void setRoutingMatrix (const RoutingGraph::Matrix& cells);

    //==============================================================================
    // Autogain.
    void captureParameterValues();
    /** Called by prepareToPlay: back to idle at unity gain. */
    void resetAutogain();
    /** Asks the audio thread for a recalibration (preset loaders call this after switching autogain on). */
    void requestAutogainRecalibration();
    /** The per-block autogain step. */
    void processAutogain (juce::AudioBuffer<float>& buffer, int numSamples);
    /** Measures the amplifier's gain with a 1 kHz test tone. */
    float runSyntheticCalibration();

    //==============================================================================
    // Presets.
    /** Applies factory preset `index` (fade, parameters, autogain, cables) and returns what the
        page needs to know; nothing when there is no such preset. */
    std::optional<PresetLoadHints> applyFactoryPreset (int index);

    //==============================================================================
    // Preset fade-in.
    /** Message thread: hands a complete fade-in ramp (0.0316 rising to 1.0) to the audio thread. */
    void startPresetFade();

    //==============================================================================
    // Cabinet impulse response.
    /** prepareToPlay: writes the built-in response to the temporary folder and loads it. */
    void loadBuiltInImpulseResponse();
    /** Loads a user impulse-response file (the caller has checked that it exists). A file that
        is refused, at once or once read, leaves the built-in response in its place, says so in
        the names and logs why. */
    void loadImpulseResponse (const juce::File& file);
    /** The names after a user file failed: the built-in response is the active one. */
    void showBuiltInAfterFailure (const juce::String& path, const juce::String& reason);
    /** Removes the impulse response; blocks then run without a cabinet. */
    void clearImpulseResponse();
    /** Audio thread: the convolution step of a block. */
    void processCabinet (juce::AudioBuffer<float>& buffer);

    //==============================================================================
    // Meters, spectrum and readouts (audio thread).
    void updateInputMeter (const juce::AudioBuffer<float>& buffer, int numSamples);
    void updateOutputMeter (const juce::AudioBuffer<float>& buffer, int numSamples);
    void computeSpectrumBands();
    void updateReadouts();

    //==============================================================================
    // Saved state and user presets.
    /** A "Routing" element describing the current matrix. */
    std::unique_ptr<juce::XmlElement> createRoutingElement() const;
    /** Clears the matrix and enables the cells named by a "Routing" element, then runs detection. */
    void applyRoutingElement (const juce::XmlElement& routing);
    /** Makes a saved "Parameters" element the parameter tree; parameters it does not name keep their values. */
    void replaceParameterTree (const juce::XmlElement& root);
    /** The parameter tree as XML, with every parameter's "PARAM" saying the value the parameter holds. */
    std::unique_ptr<juce::XmlElement> createParameterXml();

    juce::File getUserPresetsFolder() const;
    /** Writes the current state as a user preset file; false when the file could not be written. */
    bool saveUserPreset (const juce::File& file);
    PresetLoadHints loadUserPresetWithHints (const juce::File& file);

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

    /** The parameters' raw values, fetched once so the audio thread only does atomic loads. */
    const ParameterTable::RawValues raw { parameters };

    /** The amplifier's block loop and its working memory. */
    AmplifierChain amplifierChain;

    double currentSampleRate = 48000.0;
    std::array<juce::AudioBuffer<float>, numNodes> nodeBuffers;

    std::array<juce::dsp::Oversampling<float>, 3> oversamplers {{
        juce::dsp::Oversampling<float> (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false),
        juce::dsp::Oversampling<float> (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false),
        juce::dsp::Oversampling<float> (2, 3, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false),
    }};

    std::atomic<int> autogainState { idle };
    float compensationGain = 1.0f;
    float targetCompensation = 1.0f;
    bool autogainWasOn = false;
    CapturedParameterValues capturedValues;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> autogainSmoother { 1.0f };
    std::atomic<int> autogainStatus { 0 };

    std::atomic<bool> presetFadeActive { false };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> presetFadeGain { 1.0f };
    /** Carries a whole new fade ramp from the preset loaders to the audio thread. */
    FadeRampHandover presetFadeHandover;

    std::atomic<float> inputRmsDb { -60.0f }, outputRmsDb { -60.0f }, inputPeakDb { -60.0f }, outputPeakDb { -60.0f };
    std::atomic<int> acVoltage { 120 }, plateVoltage { 480 }, biasCurrent { 32 };
    float inputPeakHold = 0.0f, outputPeakHold = 0.0f;

    juce::dsp::FFT spectrumFFT { fftOrder };
    std::array<float, fftSize> spectrumWindow {};
    std::array<float, fftSize * 2> fftData {};
    int fifoIndex = 0;
    std::array<std::atomic<float>, numSpectrumBands> spectrumBands;

    juce::dsp::Convolution convolution;
    /** The block size the convolution was prepared for; longer blocks go through it in pieces. */
    int convolutionBlockSize = 0;
    /** Read once per block by the audio thread; written by the message thread and prepareToPlay. */
    std::atomic<bool> irLoaded { false };
    /** Set by a clear on the message thread; the audio thread resets the convolution before its next use. */
    std::atomic<bool> convolutionResetPending { false };
    /** Reads and decodes user files away from the message and audio threads. */
    ImpulseResponseLoader impulseResponseLoader;
    /** Audio thread: the response just taken from the loader, on its way into the convolution. */
    juce::AudioBuffer<float> takenResponse;
    /** Counts every change of the impulse-response names, so the editor can tell the page of
        changes it did not make itself (a file that failed once read). */
    std::atomic<int> irStatusChanges { 0 };
    juce::String irFileName;
    juce::String irFilePath;

    bool leftCollapsed = false, centerCollapsed = true, rightCollapsed = true;

    std::array<std::array<std::atomic<bool>, numNodes>, numNodes> routingMatrix;
    /** A source's feedback-shaped tap, both channels: the routing mix's working memory. */
    std::array<std::array<float, maxBlockSize>, 2> shapedTaps {};
    /** Where the amplifier's taps go when the node buffers are not there (never while prepared). */
    std::array<float, maxBlockSize> discardedTap {};
    std::atomic<bool> routingValid { true };
    std::atomic<bool> hasFeedback { false };
    std::atomic<int> activeCount { 0 };
    std::array<std::atomic<bool>, numNodes> feedbackDestinations;
    /** Moves on every routing change, after the cells and flags are written. */
    std::atomic<juce::uint32> routingGeneration { 0 };
    /** Audio thread: the cells and flags as last read. */
    RoutingView routingView;

    std::vector<Preset> factoryPresets;

private:
    static BusesProperties makeBuses();
    void appendFactoryPresets();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoltbloomAudioProcessor)
};
