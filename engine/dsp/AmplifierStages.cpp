/*
 * Turns raw parameter values into amplifier settings and runs samples through a fixed chain of
 * nodes, each computed from the one before. AmplifierSettings::fromParameters computes the
 * settings once; both processing paths then only read them: AmplifierStages::processSample one
 * sample at a time, and AmplifierChain::process in chunks, which also writes each node's signal to
 * a tap array. Nodes before firstNode hold zero and node 9 is the output.
 */
#include "AmplifierStages.h"

#include "VectorTanh.h"

#include <algorithm>

namespace
{
    // Order follows createParameterLayout's choices: Stock to VeryDark, Off to Insane, 90V to
    // 120V.
    constexpr float inputWarmthTable[] { 1.0f, 0.85f, 0.70f, 0.55f };
    constexpr float gainBoostTable[] { 1.0f, 1.5f, 2.5f };
    constexpr float voltageScaleTable[] { 0.75f, 0.83f, 0.92f, 0.96f, 1.0f };

    /** A choice's raw value as a table index: truncated toward zero, then clamped into the table. */
    template <size_t size>
    float lookup (const float (&table)[size], float rawValue) noexcept
    {
        // Raw 2.7 gives index 2, -1 gives 0, and anything past the end gives the last index.
        return table[(size_t) juce::jlimit (0, (int) size - 1, (int) rawValue)];
    }

    bool isOn (float rawValue) noexcept { return rawValue > 0.5f; }
}

AmplifierSettings AmplifierSettings::fromParameters (const ParameterTable::RawValues& raw) noexcept
{
    using P = ParameterTable::Index;
    AmplifierSettings s;

    s.warmth = lookup (inputWarmthTable, raw[P::modInputWarmth]);

    // input_dest 0 or 1 starts at node 0, 5 at node 4, and 11 is capped at the last tap.
    const auto entry = (int) raw[P::inputDest];
    s.firstNode = entry <= 1 ? 0 : juce::jmin (entry - 1, numTaps - 1);

    const auto scale = lookup (voltageScaleTable, raw[P::variacVoltage]);
    s.voltageScale = scale;

    const auto g = raw[P::preampGain] * lookup (gainBoostTable, raw[P::modGainBoost]);
    // Drive is 3g + 1 up to g = 10 (31), then rises 30 per unit: gain 5 gives 16, and gain 5 with
    // Insane boost gives g = 12.5 and 106.
    const auto drive = g <= 10.0f ? 3.0f * g + 1.0f : (g - 10.0f) * 30.0f + 31.0f;
    s.preampGain = scale * drive;

    s.secondStageGain = (isOn (raw[P::modPlexiMid]) ? 3.75f : 2.5f) * scale;

    auto b = raw[P::bass] / 10.0f;
    auto m = raw[P::middle] / 10.0f;
    const auto t = raw[P::treble] / 10.0f;
    if (isOn (raw[P::modBeef]))
    {
        b *= 1.3f;
        m *= 1.2f;
    }
    // Scoop runs from 0.7 at middle 0 to 1 at middle 10; at all-5 defaults toneSum is 3.5, so the
    // block tone stage gains 3.5 / 3 × 0.85 ≈ 0.99. Beef can push b and m past 1.
    s.toneScoop = 1.0f + (1.0f - m) * -0.3f;
    s.toneSum = (1.5f * t + 0.5f) + ((1.5f * b + 0.5f) + (1.4f * m + 0.3f));

    s.presenceGain = (raw[P::presence] / 10.0f) * 0.5f + 1.0f;
    s.tightBass = isOn (raw[P::modTightBass]);

    const auto v = raw[P::masterVolume];
    const auto biasFactor = (raw[P::biasAdjust] / 100.0f) * 0.4f + 0.8f;
    // Volume up to 10 is v / 10, above it 2(v - 10) + 1, so 11 gives 3 and turns on saturation;
    // bias 0 to 100% spans 0.8 to 1.2.
    const auto volumeFactor = v <= 10.0f ? v / 10.0f : ((v - 10.0f) + (v - 10.0f)) + 1.0f;
    s.masterGain = (scale * biasFactor) * volumeFactor;
    s.masterSaturates = v > 10.0f;

    return s;
}

//==============================================================================
float AmplifierStages::tanhOf (float x) noexcept
{
    // Same SLEEF call as VectorTanh::process, so per-sample tanh matches the block path.
    return VectorTanh::single (x);
}

float AmplifierStages::processSample (float x, const AmplifierSettings& s,
                                      std::array<float, AmplifierSettings::numTaps>& node) noexcept
{
    // Zeroing first leaves every node before firstNode at 0.
    node.fill (0.0f);
    node[(size_t) s.firstNode] = inputStage (x, s);

    for (int k = s.firstNode + 1; k < AmplifierSettings::numTaps; ++k)
    {
        const auto previous = node[(size_t) k - 1];
        switch (k)
        {
            case 1: node[1] = v1bGainStage (previous, s); break;
            case 2: node[2] = secondGainStage (previous, s); break;
            case 4: node[4] = toneStack (previous, s); break;
            case 5: node[5] = presenceStage (previous, s); break;
            case 6: node[6] = tightBassStage (previous, s); break;
            case 7: node[7] = powerStage (previous, s); break;
            case 9: node[9] = masterStage (previous, s); break;
            default: node[(size_t) k] = previous; break; // nodes 3 and 8 are taps of the node before
        }
    }

    return node[9];
}

//==============================================================================
void AmplifierChain::process (const AmplifierSettings& s, float* data, int numSamples, const Taps& taps, int tapShift) noexcept
{
    // groupMask is 2^tapShift - 1 (3 when tapShift is 2): taps get one sample per group and need
    // room for index (numSamples - 1) >> tapShift.
    const auto groupMask = (1 << tapShift) - 1;

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto length = juce::jmin (chunkSize, numSamples - start);
        const auto* in = data + start;

        // Skipped nodes write zeros to their taps, as in the per-sample path.
        for (int k = 0; k < s.firstNode; ++k)
            std::fill_n (nodes[(size_t) k].data(), length, 0.0f);

        auto* first = nodes[(size_t) s.firstNode].data();
        for (int i = 0; i < length; ++i)
            first[i] = in[i] * s.warmth;

        for (int k = s.firstNode + 1; k < AmplifierSettings::numTaps; ++k)
        {
            const auto* previous = nodes[(size_t) k - 1].data();
            auto* out = nodes[(size_t) k].data();

            switch (k)
            {
                case 1:
                    for (int i = 0; i < length; ++i)
                        out[i] = s.preampGain * previous[i];
                    VectorTanh::process (out, out, length);
                    break;

                case 2:
                    // tanh(1.5 g x) / 1.5 has slope g near zero and never exceeds about 0.667 in
                    // size.
                    for (int i = 0; i < length; ++i)
                        out[i] = 1.5f * (previous[i] * s.secondStageGain);
                    VectorTanh::process (out, out, length);
                    for (int i = 0; i < length; ++i)
                        out[i] = out[i] / 1.5f;
                    break;

                case 4:
                    for (int i = 0; i < length; ++i)
                        out[i] = s.toneScoop * ((s.toneSum * previous[i]) / 3.0f);
                    break;

                case 5:
                    for (int i = 0; i < length; ++i)
                        out[i] = previous[i] * s.presenceGain;
                    break;

                case 6:
                    if (s.tightBass)
                        for (int i = 0; i < length; ++i)
                            out[i] = previous[i] * 0.9f;
                    else
                        std::copy_n (previous, length, out);
                    break;

                case 7:
                    for (int i = 0; i < length; ++i)
                        out[i] = previous[i] * s.voltageScale;
                    break;

                case 9:
                    for (int i = 0; i < length; ++i)
                        out[i] = s.masterGain * previous[i];
                    // The same soft clip as node 2, only when master_volume is above 10.
                    if (s.masterSaturates)
                    {
                        for (int i = 0; i < length; ++i)
                            out[i] = 1.5f * out[i];
                        VectorTanh::process (out, out, length);
                        for (int i = 0; i < length; ++i)
                            out[i] = out[i] / 1.5f;
                    }
                    break;

                default: // nodes 3 and 8 are taps of the node before
                    std::copy_n (previous, length, out);
                    break;
            }
        }

        std::copy_n (nodes[9].data(), length, data + start);

        // Each tap sample keeps the last of the samples that map to it.
        const auto firstWrite = groupMask - (start & groupMask);
        // A final partial group has no group-ending sample, so its last one is written: numSamples
        // 10 with tapShift 2 gives 9 & 3 = 1, and tap[2] gets sample 9.
        const auto endsMidGroup = start + length == numSamples && ((numSamples - 1) & groupMask) != groupMask;

        for (int k = 0; k < AmplifierSettings::numTaps; ++k)
        {
            const auto* node = nodes[(size_t) k].data();
            auto* tap = taps[(size_t) k];

            if (tapShift == 0)
            {
                std::copy_n (node, length, tap + start);
                continue;
            }

            for (int i = firstWrite; i < length; i += groupMask + 1)
                tap[(start + i) >> tapShift] = node[i];

            if (endsMidGroup)
                tap[(numSamples - 1) >> tapShift] = node[length - 1];
        }
    }
}
