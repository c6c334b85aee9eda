// The processor's autogain: measures the amplifier with a test tone and holds the output level steady.
#include "VoltbloomAudioProcessor.h"

#include "AutogainCalibration.h"
#include "DiagnosticLog.h"

#include <cmath>

namespace
{
    using Captured = VoltbloomAudioProcessor::CapturedParameterValues;
    using P = ParameterTable::Index;

    // Exact single-precision tolerances; a difference equal to one of them is not a change.
    constexpr float preampTolerance = 0.22f;
    constexpr float knobTolerance = 0.19999999f; // the largest float below 0.2
    constexpr float biasTolerance = 2.0f;

    /** One parameter autogain watches: a knob, captured as its value and changed beyond a
        tolerance, or a choice, captured as its index and changed by any step. */
    struct WatchedParameter
    {
        P index;
        // Set for knobs and null for choices, which use choice instead; every entry of the table
        // below sets exactly one of the two, and capture and hasMoved pick their branch from knob
        // alone.
        float Captured::* knob;
        int Captured::* choice;
        // Only knobs read it; choices carry 0 and count any step.
        float tolerance;

        void capture (const ParameterTable::RawValues& raw, Captured& captured) const noexcept
        {
            const auto value = raw[index];
            if (knob != nullptr)
                captured.*knob = value;
            else
                captured.*choice = (int) value;
        }

        bool hasMoved (const ParameterTable::RawValues& raw, const Captured& captured) const noexcept
        {
            const auto value = raw[index];
            if (knob != nullptr)
                return std::abs (value - captured.*knob) > tolerance;
            // A choice's raw value is truncated to its index on both sides, so 2.0 and 2.7 read as
            // the same index 2.
            return (int) value != captured.*choice;
        }
    };

    /** Every watched parameter, in the order of the captured values. */
    constexpr WatchedParameter watchedParameters[] {
        { P::preampGain,     &Captured::preampGain,   nullptr,                   preampTolerance },
        { P::bass,           &Captured::bass,         nullptr,                   knobTolerance },
        { P::middle,         &Captured::middle,       nullptr,                   knobTolerance },
        { P::treble,         &Captured::treble,       nullptr,                   knobTolerance },
        { P::presence,       &Captured::presence,     nullptr,                   knobTolerance },
        { P::masterVolume,   &Captured::masterVolume, nullptr,                   knobTolerance },
        { P::modGainBoost,   nullptr,                 &Captured::modGainBoost,   0.0f },
        { P::modInputWarmth, nullptr,                 &Captured::modInputWarmth, 0.0f },
        { P::variacVoltage,  nullptr,                 &Captured::variacIndex,    0.0f },
        { P::biasAdjust,     &Captured::biasAdjust,   nullptr,                   biasTolerance },
    };

    // Stops at the first parameter that has moved.
    bool anyWatchedParameterMoved (const ParameterTable::RawValues& raw, const Captured& captured) noexcept
    {
        for (const auto& parameter : watchedParameters)
            if (parameter.hasMoved (raw, captured))
                return true;
        return false;
    }
}

// The baseline the locked state compares against: the watched values, then the routing view's
// hash, refreshed first so the hash matches the current routing.
void VoltbloomAudioProcessor::captureParameterValues()
{
    for (const auto& parameter : watchedParameters)
        parameter.capture (raw, capturedValues);

    refreshRoutingView();
    capturedValues.routingHash = routingView.hash();
}

void VoltbloomAudioProcessor::resetAutogain()
{
    autogainState.store (idle);
    autogainWasOn = false;
    compensationGain = targetCompensation = 1.0f;
    // A two-second ramp: at 48000 Hz, 96000 samples.
    autogainSmoother.reset ((int) std::floor (2.0 * currentSampleRate));
    autogainSmoother.setCurrentAndTargetValue (1.0f);
    // Status 0 is off, 1 measuring or ramping, 2 locked, as processAutogain sets it.
    autogainStatus.store (0, std::memory_order_relaxed);
}

void VoltbloomAudioProcessor::requestAutogainRecalibration() { autogainState.store (recalibrate); }

float VoltbloomAudioProcessor::runSyntheticCalibration()
{
    const auto tone = AutogainCalibration::makeTone (currentSampleRate);
    // The tone is copied so it stays intact as the reference while the copy is processed in place
    // into the amplifier's response.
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

        // The measured gain is scaled by AutogainCalibration's routing factor for activeCount
        // before the compensation is derived from it.
        circuitGain *= AutogainCalibration::routingFactor (p.activeCount.load (std::memory_order_relaxed));
        p.targetCompensation = AutogainCalibration::compensationFor (circuitGain);

        // The compensation is logged in decibels: 0.5 prints as -6.0dB.
        DiagnosticLog::writeLineRealtime ("AUTOGAIN: Synthetic calibration - circuitGain=%.2f, compensation=%.1fdB",
                                          (double) circuitGain,
                                          (double) (20.0f * std::log10 (p.targetCompensation)));

        // Two seconds of ramp, measured at getSampleRate.
        p.autogainSmoother.reset ((int) std::floor (2.0 * p.getSampleRate()));
        p.autogainSmoother.setCurrentAndTargetValue (p.compensationGain);
        p.autogainSmoother.setTargetValue (p.targetCompensation);

        p.autogainState.store (VoltbloomAudioProcessor::ramping);
        // Recapturing makes the changed settings the new baseline; without it the locked state
        // would find the same change again after the ramp and recalibrate once more.
        p.captureParameterValues();
    }
}

void VoltbloomAudioProcessor::processAutogain (juce::AudioBuffer<float>& buffer, int numSamples)
{
    const auto on = raw[ParameterTable::autogain] > 0.5f;

    if (! on)
    {
        // Switching off ramps the gain back to unity along the smoother rather than jumping; no
        // measurement is made.
        if (autogainWasOn)
        {
            autogainState.store (idle);
            autogainSmoother.setTargetValue (1.0f);
        }

        autogainWasOn = false;
        autogainStatus.store (0, std::memory_order_relaxed);

        // Once that ramp has finished the buffer passes unchanged.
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
            // Capturing here gives the locked state its baseline, so the next block compares
            // against the settings just measured.
            captureParameterValues();
        }

        autogainWasOn = true;

        // A recalibrate stored by requestAutogainRecalibration is acted on here at the next block,
        // whatever state it replaced.
        switch (autogainState.load())
        {
            case locked:
            {
                refreshRoutingView();
                const auto hash = routingView.hash();
                const auto& captured = capturedValues;

                // Only a routing change is logged; a moved parameter recalibrates with just the
                // calibration line.
                if (hash != captured.routingHash)
                    DiagnosticLog::writeLineRealtime ("AUTOGAIN: Routing hash changed! current=%u last=%u",
                                                      (unsigned int) hash, (unsigned int) captured.routingHash);

                const auto changed = hash != captured.routingHash || anyWatchedParameterMoved (raw, captured);

                if (changed)
                    runRecalibration (*this);
                else
                    autogainStatus.store (2, std::memory_order_relaxed);
                break;
            }

            case recalibrate:
                runRecalibration (*this);
                break;

            // Status stays 1 until the smoother arrives; its final value becomes the locked gain
            // that the next recalibration ramps from.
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

        // State still advances for an empty block; only the gain stage is skipped.
        if (numSamples < 1)
            return;
    }

    // Reached both while autogain is on and while a switch-off ramp is still running.
    GainRamp::apply (autogainSmoother, buffer, numSamples);
}
