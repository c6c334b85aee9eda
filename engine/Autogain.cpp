// Autogain: measures the amplifier with a test tone and holds the output level steady.
#include "VoltbloomAudioProcessor.h"

#include "DiagnosticLog.h"

#include <cmath>

namespace
{
    // Exact single-precision tolerances; a difference equal to one of them is not a change.
    constexpr float preampTolerance = 0.22f;
    // A bass, middle, treble, presence or master move of 0.3 or more always counts as a change.
    constexpr float knobTolerance = 0.19999999f; // the largest float below 0.2
    constexpr float biasTolerance = 2.0f;

    // 512 samples of test tone per measurement.
    constexpr int calibrationShift = 9;
    constexpr int calibrationLength = 1 << calibrationShift;

    bool movedBeyond (float current, float captured, float tolerance) noexcept
    {
        // Strictly greater, so a move of exactly the tolerance keeps the lock.
        return std::abs (current - captured) > tolerance;
    }

    float compensationFor (float circuitGain) noexcept
    {
        // The inverse of the measured gain, held to 0.1–10 (±20 dB): a gain of 0.05 gives 10, not
        // 20.
        return juce::jlimit (0.1f, 10.0f, 1.0f / circuitGain);
    }
}

// Snapshot of the settings at the last measurement; the locked state compares against it each
// block. Choice values are truncated to ints, as processSample's lookups read them.
void VoltbloomAudioProcessor::captureParameterValues()
{
    capturedValues.preampGain = raw[ParameterTable::preampGain];
    capturedValues.bass = raw[ParameterTable::bass];
    capturedValues.middle = raw[ParameterTable::middle];
    capturedValues.treble = raw[ParameterTable::treble];
    capturedValues.presence = raw[ParameterTable::presence];
    capturedValues.masterVolume = raw[ParameterTable::masterVolume];
    capturedValues.modGainBoost = (int) raw[ParameterTable::modGainBoost];
    capturedValues.modInputWarmth = (int) raw[ParameterTable::modInputWarmth];
    capturedValues.variacIndex = (int) raw[ParameterTable::variacVoltage];
    capturedValues.biasAdjust = raw[ParameterTable::biasAdjust];
    capturedValues.routingHash = computeRoutingHash();
}

void VoltbloomAudioProcessor::resetAutogain()
{
    autogainState.store (idle);
    autogainWasOn = false;
    compensationGain = targetCompensation = 1.0f;
    // The smoother ramps over two seconds of samples: 88200 at 44.1 kHz.
    autogainSmoother.reset ((int) std::floor (2.0 * currentSampleRate));
    autogainSmoother.setCurrentAndTargetValue (1.0f);
    autogainStatus.store (0, std::memory_order_relaxed);
}

void VoltbloomAudioProcessor::requestAutogainRecalibration() { autogainState.store (recalibrate); }

// Feeds a 1 kHz sine of amplitude 0.25 through the amplifier and returns output RMS over input
// RMS, or 1 when the result is unusable.
float VoltbloomAudioProcessor::runSyntheticCalibration()
{
    const auto rate = (float) currentSampleRate;
    std::array<float, calibrationLength> tone;

    for (int i = 0; i < calibrationLength; ++i)
    {
        // Phase i × 1000 / rate cycles, times 2π; at 48 kHz, 512 samples cover about 10.7 cycles,
        // so the input RMS is near 0.25 / √2 ≈ 0.177.
        const auto phase = (((float) i * 1000.0f) / rate) * 6.2831855f;
        tone[(size_t) i] = 0.25f * std::sin (phase);
    }

    auto response = tone;
    // Every test sample goes to tap sample 0 of channel 0, and the last one stays there.
    processAmplifier (AmplifierSettings::fromParameters (raw), response.data(), calibrationLength, 0, calibrationShift);

    auto sumIn = 0.0f;
    auto sumOut = 0.0f;
    for (int i = 0; i < calibrationLength; ++i)
    {
        sumIn += tone[(size_t) i] * tone[(size_t) i];
        sumOut += response[(size_t) i] * response[(size_t) i];
    }

    const auto rmsIn = std::sqrt (sumIn * (1.0f / (float) calibrationLength));
    const auto rmsOut = std::sqrt (sumOut * (1.0f / (float) calibrationLength));

    // A silent circuit (for example, master volume at 0) falls back to unity, not to the 0.1–10
    // limits.
    if (rmsIn <= 0.001f || rmsOut <= 0.0f)
        return 1.0f;

    const auto circuitGain = rmsOut / rmsIn;

    // Written so that a NaN ratio also falls back to unity.
    if (! (circuitGain > 0.01f && circuitGain < 100.0f))
        return 1.0f;

    return circuitGain;
}

namespace
{
    /** One recalibration: measure, log, and ramp from the last locked gain to the new compensation. */
    void runRecalibration (VoltbloomAudioProcessor& p)
    {
        // Status 1 marks a measurement or ramp in progress, 2 a steady lock and 0 autogain off.
        p.autogainState.store (VoltbloomAudioProcessor::recalibrate);
        p.autogainStatus.store (1, std::memory_order_relaxed);

        auto circuitGain = p.runSyntheticCalibration();

        // Every cable adds its tap to the output, so the level rises with the cable count.
        const auto cables = p.activeCount.load (std::memory_order_relaxed);
        // One cable multiplies the measured gain by 1.5, two by 2.0, and six or more by the cap of
        // 4.
        if (cables > 0)
            circuitGain *= juce::jmin (4.0f, 1.0f + 0.5f * (float) cables);

        p.targetCompensation = compensationFor (circuitGain);

        // A compensation of 0.5 is logged as -6.0dB.
        DiagnosticLog::writeLineRealtime ("AUTOGAIN: Synthetic calibration - circuitGain=%.2f, compensation=%.1fdB",
                                          (double) circuitGain,
                                          (double) (20.0f * std::log10 (p.targetCompensation)));

        p.autogainSmoother.reset ((int) std::floor (2.0 * p.getSampleRate()));
        // The ramp starts from compensationGain, the level stored at the last lock, and heads for
        // the new target over two seconds.
        p.autogainSmoother.setCurrentAndTargetValue (p.compensationGain);
        p.autogainSmoother.setTargetValue (p.targetCompensation);

        p.autogainState.store (VoltbloomAudioProcessor::ramping);
        // Taken after the measurement, so the next locked comparison starts from the settings just
        // measured.
        p.captureParameterValues();
    }
}

// A per-block state machine: locked compares the current settings with the snapshot, a change or a
// request leads to a recalibration, ramping waits for the smoother to finish, and the smoother's
// gain is applied to the block.
void VoltbloomAudioProcessor::processAutogain (juce::AudioBuffer<float>& buffer, int numSamples)
{
    const auto on = raw[ParameterTable::autogain] > 0.5f;

    if (! on)
    {
        // Switching off glides back to unity rather than cutting; the gain goes on being applied
        // until the glide ends.
        if (autogainWasOn)
        {
            autogainState.store (idle);
            autogainSmoother.setTargetValue (1.0f);
        }

        autogainWasOn = false;
        autogainStatus.store (0, std::memory_order_relaxed);

        // Once the smoother is settled at unity the block is left untouched.
        if (! autogainSmoother.isSmoothing() || numSamples < 1)
            return;
    }
    else
    {
        if (! autogainWasOn)
        {
            // Switched on (or first block after prepare): take the measured gain at once, no ramp.
            const auto compensation = compensationFor (runSyntheticCalibration());
            // Current and target are both set, so the new level applies from the first sample.
            autogainSmoother.setCurrentAndTargetValue (compensation);
            compensationGain = compensation;
            autogainState.store (locked);
            captureParameterValues();
        }

        autogainWasOn = true;

        switch (autogainState.load())
        {
            case locked:
            {
                const auto hash = computeRoutingHash();
                const auto& captured = capturedValues;

                // Logged only once per change, because the recalibration below stores the new
                // hash.
                if (hash != captured.routingHash)
                    DiagnosticLog::writeLineRealtime ("AUTOGAIN: Routing hash changed! current=%u last=%u",
                                                      (unsigned int) hash, (unsigned int) captured.routingHash);

                const auto changed = hash != captured.routingHash
                                  || movedBeyond (raw[ParameterTable::preampGain], captured.preampGain, preampTolerance)
                                  || movedBeyond (raw[ParameterTable::bass], captured.bass, knobTolerance)
                                  || movedBeyond (raw[ParameterTable::middle], captured.middle, knobTolerance)
                                  || movedBeyond (raw[ParameterTable::treble], captured.treble, knobTolerance)
                                  || movedBeyond (raw[ParameterTable::presence], captured.presence, knobTolerance)
                                  || movedBeyond (raw[ParameterTable::masterVolume], captured.masterVolume, knobTolerance)
                                  || (int) raw[ParameterTable::modGainBoost] != captured.modGainBoost
                                  || (int) raw[ParameterTable::modInputWarmth] != captured.modInputWarmth
                                  || (int) raw[ParameterTable::variacVoltage] != captured.variacIndex
                                  || movedBeyond (raw[ParameterTable::biasAdjust], captured.biasAdjust, biasTolerance);

                if (changed)
                    runRecalibration (*this);
                else
                    autogainStatus.store (2, std::memory_order_relaxed);
                break;
            }

            case recalibrate:
                // Reached through requestAutogainRecalibration; it runs on the next block that
                // sees the state.
                runRecalibration (*this);
                break;

            case ramping:
                autogainStatus.store (1, std::memory_order_relaxed);
                if (! autogainSmoother.isSmoothing())
                {
                    // The finished level becomes the starting point of the next ramp.
                    compensationGain = autogainSmoother.getCurrentValue();
                    autogainState.store (locked);
                }
                break;

            case idle:
            default:
                break;
        }

        if (numSamples < 1)
            return;
    }

    // Reached both while on and while gliding back to unity after switching off.
    GainRamp::apply (autogainSmoother, buffer, numSamples);
}
