#pragma once

#include <array>

/**
    The arithmetic of autogain's synthetic calibration: the 1 kHz test tone, the gain measured
    from the amplifier's response to it, the routing factor and the compensation.
*/
namespace AutogainCalibration
{
    constexpr int toneShift = 9;
    constexpr int toneLength = 1 << toneShift;

    using Tone = std::array<float, toneLength>;

    /** 0.25 sin (2 pi 1000 i / rate), the phase in single precision as the calibration has always computed it. */
    Tone makeTone (double sampleRate) noexcept;

    /** rmsOut / rmsIn, or 1 when the measurement is unusable (silent, or outside 0.01 to 100, or not a number). */
    float circuitGain (const Tone& tone, const Tone& response) noexcept;

    /** Every plugged cable adds its tap to the output: 1 + 0.5 per cable, at most 4; 1 without cables. */
    float routingFactor (int activeCount) noexcept;

    /** clamp (1 / gain, 0.1, 10). */
    float compensationFor (float circuitGain) noexcept;
}
