#pragma once

#include "ParameterTable.h"

#include <array>

/**
    The amplifier model's settings for one block: every parameter the chain reads, each loaded
    once from its atomic, with the per-block arithmetic of the stages done up front in the same
    order the per-sample formulas use, so that the values are those of the formulas.
*/
struct AmplifierSettings
{
    static constexpr int numTaps = 10;

    /** Node the input enters at (0 for "Normal" and "Node1", 9 for "Node10" and "Cabinet"). */
    int firstNode = 0;
    float warmth = 1.0f;
    /** voltageScale x drive, the first gain stage's gain inside its tanh. */
    float preampGain = 16.0f;
    /** P x voltageScale of the second gain stage. */
    float secondStageGain = 2.5f;
    /** The tone stack: scoop x ((sum x x) / 3). */
    float toneScoop = 0.85f, toneSum = 3.5f;
    float presenceGain = 1.25f;
    bool tightBass = false;
    float voltageScale = 1.0f;
    /** (voltageScale x biasFactor) x volumeFactor, and whether the master stage saturates (volume above 10). */
    float masterGain = 0.3f;
    bool masterSaturates = false;

    /** Reads every parameter the chain uses once. */
    static AmplifierSettings fromParameters (const ParameterTable::RawValues&) noexcept;
};

/** The stages as pure functions of one sample and the settings: the reference the block loop follows. */
namespace AmplifierStages
{
    float tanhOf (float) noexcept;

    inline float inputStage (float x, const AmplifierSettings& s) noexcept     { return x * s.warmth; }
    inline float v1bGainStage (float x, const AmplifierSettings& s) noexcept   { return tanhOf (s.preampGain * x); }
    inline float secondGainStage (float x, const AmplifierSettings& s) noexcept { return tanhOf (1.5f * (x * s.secondStageGain)) / 1.5f; }
    inline float toneStack (float x, const AmplifierSettings& s) noexcept      { return s.toneScoop * ((s.toneSum * x) / 3.0f); }
    inline float presenceStage (float x, const AmplifierSettings& s) noexcept  { return x * s.presenceGain; }
    inline float tightBassStage (float x, const AmplifierSettings& s) noexcept { return s.tightBass ? x * 0.9f : x; }
    inline float powerStage (float x, const AmplifierSettings& s) noexcept     { return x * s.voltageScale; }

    inline float masterStage (float x, const AmplifierSettings& s) noexcept
    {
        const auto y = s.masterGain * x;
        return s.masterSaturates ? tanhOf (1.5f * y) / 1.5f : y;
    }

    /** All ten nodes for one input sample; nodes before the entry point are 0. Returns node 9. */
    float processSample (float x, const AmplifierSettings&, std::array<float, AmplifierSettings::numTaps>& nodes) noexcept;
}

/**
    Runs whole blocks through the chain: stage by stage over chunks of samples, the tanh of the
    gain stages vectorised, and the node taps written once per tap sample.
*/
class AmplifierChain
{
public:
    using Taps = std::array<float*, AmplifierSettings::numTaps>;

    AmplifierChain() = default;

    /** Replaces data[0 .. numSamples) by node 9. Tap sample i receives the nodes of sample
        ((i + 1) << tapShift) - 1, the last of the 2^tapShift samples that map to it. */
    void process (const AmplifierSettings&, float* data, int numSamples, const Taps& taps, int tapShift) noexcept;

private:
    static constexpr int chunkSize = 256;
    std::array<std::array<float, chunkSize>, AmplifierSettings::numTaps> nodes {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmplifierChain)
};
