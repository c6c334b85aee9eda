// The amplifier model: memoryless gain and tanh stages, parameters read at every use.
#include "VoltbloomAudioProcessor.h"

namespace
{
    // Each table is indexed by its choice parameter: four warmth settings (Stock to VeryDark),
    // three gain-boost settings (Off, Moderate, Insane) and five variac settings (90V to 120V), in
    // the order of their choice lists.
    constexpr float inputWarmthFactor[] { 1.0f, 0.85f, 0.70f, 0.55f };
    constexpr float gainBoostFactor[] { 1.0f, 1.5f, 2.5f };
    constexpr float voltageScale[] { 0.75f, 0.83f, 0.92f, 0.96f, 1.0f };

    /** A choice's raw value as a table index: truncated toward zero, then clamped into the table. */
    template <size_t size>
    float lookup (const float (&table)[size], const std::atomic<float>* rawValue) noexcept
    {
        // A raw value of 2.7 gives index 2, and -0.4 gives 0; anything past the last entry reads
        // the last entry, so a stray value never leaves the table.
        const auto index = (int) rawValue->load();
        return table[(size_t) juce::jlimit (0, (int) size - 1, index)];
    }

    // Toggles hold 0 or 1, so 0.5 splits them however the value was rounded.
    bool isOn (const std::atomic<float>* rawValue) noexcept { return rawValue->load() > 0.5f; }

    void writeTap (juce::AudioBuffer<float>& tap, int channel, int sampleIndex, float value) noexcept
    {
        // getWritePointer clears the buffer's all-silent flag, so later copies read the data.
        tap.getWritePointer (channel)[sampleIndex] = value;
    }
}

// Runs one sample through ten chained nodes, starting at the node the input destination chooses,
// writes every node's value to its tap buffer, and returns the last node. Only the node-1,
// tone-stack and master stages call out; the other nodes are computed inline.
float VoltbloomAudioProcessor::processSample (float x, int channel, int sampleIndex)
{
    const auto in = x * lookup (inputWarmthFactor, raw.modInputWarmth);
    const auto entry = (int) raw.inputDest->load();

    std::array<float, 10> node {};

    // The first node the input feeds; earlier nodes stay silent and their stages are not evaluated.
    const auto first = entry <= 1 ? 0 : juce::jmin (entry - 1, 9);
    // Input destination 0 ("Normal") and 1 ("Node1") both start at node 0; 3 ("Node3") puts the
    // input at node 2, so only stages 3 to 9 run; 11 ("Cabinet") is limited to node 9, the master
    // stage's output slot, so no stage runs.
    node[(size_t) first] = in;

    for (int k = first + 1; k < 10; ++k)
    {
        const auto previous = node[(size_t) k - 1];
        switch (k)
        {
            case 1: node[1] = processV1BGainStage (previous, channel); break;
            case 2:
            {
                const auto plexi = isOn (raw.modPlexiMid) ? 3.75f : 2.5f;
                const auto scale = lookup (voltageScale, raw.variacVoltage);
                // Soft clip that never passes ±1/1.5 (about ±0.667); with the Plexi mod off at
                // 120V the drive into it is 2.5.
                node[2] = std::tanh (1.5f * (previous * (plexi * scale))) / 1.5f;
                break;
            }
            // Nodes 3 and 8 pass their input through unchanged but still give cables a tap of
            // their own.
            case 3: node[3] = previous; break;
            case 4: node[4] = processToneStack (previous, channel); break;
            case 5: node[5] = previous * ((raw.presence->load() / 10.0f) * 0.5f + 1.0f); break;
            case 6: node[6] = isOn (raw.modTightBass) ? previous * 0.9f : previous; break;
            case 7: node[7] = previous * lookup (voltageScale, raw.variacVoltage); break;
            case 8: node[8] = previous; break;
            case 9: node[9] = processMasterStage (previous, channel); break;
            default: break;
        }
    }

    // Taps before the entry node get zeros, so a cable from a node the input skips adds silence.
    for (size_t k = 0; k < node.size(); ++k)
        writeTap (nodeBuffers[k], channel, sampleIndex, node[k]);

    return node[9];
}

float VoltbloomAudioProcessor::processV1BGainStage (float x, int)
{
    const auto g = raw.preampGain->load() * lookup (gainBoostFactor, raw.modGainBoost);
    // Drive is 3g + 1 up to g = 10 (31) and then climbs by 30 per unit, so the two pieces meet at
    // 31: preamp 11 without boost gives 61, and 11 with the Insane boost (g = 27.5) gives 556.
    const auto drive = g <= 10.0f ? 3.0f * g + 1.0f : (g - 10.0f) * 30.0f + 31.0f;
    const auto scale = lookup (voltageScale, raw.variacVoltage);
    return std::tanh ((scale * drive) * x);
}

float VoltbloomAudioProcessor::processToneStack (float x, int)
{
    auto b = raw.bass->load() / 10.0f;
    auto m = raw.middle->load() / 10.0f;
    const auto t = raw.treble->load() / 10.0f;

    if (isOn (raw.modBeef))
    {
        b *= 1.3f;
        m *= 1.2f;
    }

    // Middle at 5 (m = 0.5) gives 0.85; at 10 it gives 1.0, and with the Beef mod m reaches 1.2
    // and the factor about 1.06.
    const auto scoop = 1.0f + (1.0f - m) * -0.3f;
    const auto sum = (1.5f * t + 0.5f) + ((1.5f * b + 0.5f) + (1.4f * m + 0.3f));
    // With all three knobs at 5 the sum is 3.5, so the stage gains 3.5 / 3 × 0.85, about 0.99.
    return scoop * ((sum * x) / 3.0f);
}

float VoltbloomAudioProcessor::processMasterStage (float x, int)
{
    const auto v = raw.masterVolume->load();
    const auto scale = lookup (voltageScale, raw.variacVoltage);
    // Bias 0 to 100 maps to a factor of 0.8 to 1.2; the default of 50 gives 1.0.
    const auto biasFactor = (raw.biasAdjust->load() / 100.0f) * 0.4f + 0.8f;
    // Up to 10 the volume factor is v/10; above 10 it grows by 2 per unit from 1, so 11 gives 3,
    // and only that range is soft-clipped below.
    const auto volumeFactor = v <= 10.0f ? v / 10.0f : ((v - 10.0f) + (v - 10.0f)) + 1.0f;

    auto y = ((scale * biasFactor) * volumeFactor) * x;
    if (v > 10.0f)
        y = std::tanh (1.5f * y) / 1.5f;
    return y;
}
