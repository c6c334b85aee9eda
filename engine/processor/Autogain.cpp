// The processor's autogain: measures the amplifier with a test tone and holds the output level steady.
#include "VoltbloomAudioProcessor.h"

#include "AutogainCalibration.h"
#include "DiagnosticLog.h"

#include <cmath>

namespace
{
    // Exact single-precision tolerances; a difference equal to one of them is not a change.
    constexpr float preampTolerance = 0.22f;
    constexpr float knobTolerance = 0.19999999f; // the largest float below 0.2
    constexpr float biasTolerance = 2.0f;

    bool movedBeyond (float current, float captured, float tolerance) noexcept
    {
        return std::abs (current - captured) > tolerance;
    }
}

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
    autogainSmoother.reset ((int) std::floor (2.0 * currentSampleRate));
    autogainSmoother.setCurrentAndTargetValue (1.0f);
    autogainStatus.store (0, std::memory_order_relaxed);
}

void VoltbloomAudioProcessor::requestAutogainRecalibration() { autogainState.store (recalibrate); }

float VoltbloomAudioProcessor::runSyntheticCalibration()
{
    const auto tone = AutogainCalibration::makeTone (currentSampleRate);
    auto response = tone;

    // Every test sample goes to tap sample 0 of channel 0, and the last one stays there.
    processAmplifier (AmplifierSettings::fromParameters (raw), response.data(), AutogainCalibration::toneLength, 0,
                      AutogainCalibration::toneShift);

    return AutogainCalibration::circuitGain (tone, response);
}

namespace
{
    /** One recalibration: measure, log, and ramp from the last locked gain to the new compensation. */
    void runRecalibration (VoltbloomAudioProcessor& p)
    {
        p.autogainState.store (VoltbloomAudioProcessor::recalibrate);
        p.autogainStatus.store (1, std::memory_order_relaxed);

        auto circuitGain = p.runSyntheticCalibration();

        circuitGain *= AutogainCalibration::routingFactor (p.activeCount.load (std::memory_order_relaxed));
        p.targetCompensation = AutogainCalibration::compensationFor (circuitGain);

        DiagnosticLog::writeLineRealtime ("AUTOGAIN: Synthetic calibration - circuitGain=%.2f, compensation=%.1fdB",
                                          (double) circuitGain,
                                          (double) (20.0f * std::log10 (p.targetCompensation)));

        p.autogainSmoother.reset ((int) std::floor (2.0 * p.getSampleRate()));
        p.autogainSmoother.setCurrentAndTargetValue (p.compensationGain);
        p.autogainSmoother.setTargetValue (p.targetCompensation);

        p.autogainState.store (VoltbloomAudioProcessor::ramping);
        p.captureParameterValues();
    }
}

void VoltbloomAudioProcessor::processAutogain (juce::AudioBuffer<float>& buffer, int numSamples)
{
    const auto on = raw[ParameterTable::autogain] > 0.5f;

    if (! on)
    {
        if (autogainWasOn)
        {
            autogainState.store (idle);
            autogainSmoother.setTargetValue (1.0f);
        }

        autogainWasOn = false;
        autogainStatus.store (0, std::memory_order_relaxed);

        if (! autogainSmoother.isSmoothing() || numSamples < 1)
            return;
    }
    else
    {
        if (! autogainWasOn)
        {
            // Switched on (or first block after prepare): take the measured gain at once, no ramp.
            const auto compensation = AutogainCalibration::compensationFor (runSyntheticCalibration());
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
                runRecalibration (*this);
                break;

            case ramping:
                autogainStatus.store (1, std::memory_order_relaxed);
                if (! autogainSmoother.isSmoothing())
                {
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

    GainRamp::apply (autogainSmoother, buffer, numSamples);
}
