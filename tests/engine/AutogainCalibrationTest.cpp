/*
 * Pins the autogain calibration helpers to hand-worked numbers: the 1 kHz reference tone, the RMS
 * gain measured from it, the factor for the number of cables and the clamped compensation. Each
 * helper is called directly, with no processor involved.
 */
#include <gtest/gtest.h>

#include "AutogainCalibration.h"

#include <cmath>
#include <limits>

using namespace AutogainCalibration;

TEST (AutogainCalibration, ToneIsAQuarterScaleKilohertzSine)
{
    const auto tone = makeTone (48000.0);
    EXPECT_EQ (tone[0], 0.0f);
    EXPECT_NEAR (tone[12], 0.25f, 1.0e-6f);  // a quarter period at 48 kHz
    EXPECT_NEAR (tone[36], -0.25f, 1.0e-6f);
    EXPECT_NEAR (tone[48], 0.0f, 1.0e-6f);
}

TEST (AutogainCalibration, CircuitGainIsTheRmsRatioOrUnityWhenUnusable)
{
    const auto tone = makeTone (48000.0);
    // Scaling the tone by a factor gives a response whose RMS ratio to the tone is exactly that
    // factor, so each case names the gain it expects.
    const auto scaled = [&] (float factor) {
        auto response = tone;
        for (auto& x : response)
            x *= factor;
        return response;
    };

    struct Case { const char* name; Tone response; float expected; };
    const Case cases[] {
        { "gain 4", scaled (4.0f), 4.0f },
        { "gain 0.05", scaled (0.05f), 0.05f },
        { "silent output", scaled (0.0f), 1.0f },
        { "gain below 0.01", scaled (0.009f), 1.0f },
        { "gain above 100", scaled (101.0f), 1.0f },
        { "not a number", scaled (std::numeric_limits<float>::quiet_NaN()), 1.0f },
    };

    // The tolerance scales with the expected value, so the 0.05 case must land within 5e-7.
    for (const auto& c : cases)
        EXPECT_NEAR (circuitGain (tone, c.response), c.expected, c.expected * 1.0e-5f) << c.name;

    // An all-zero tone has zero input RMS, so no ratio can be formed and unity comes back even
    // though the response is loud.
    Tone silence {};
    EXPECT_EQ (circuitGain (silence, scaled (2.0f)), 1.0f) << "a silent tone measures nothing";
}

TEST (AutogainCalibration, RoutingFactorAndCompensationStayInTheirRanges)
{
    // The factor starts at 1 and adds 0.5 per cable up to 4: five cables give 3.5, while six
    // cables and all 121 both give 4.
    const std::pair<int, float> factors[] { { 0, 1.0f }, { 1, 1.5f }, { 2, 2.0f }, { 5, 3.5f }, { 6, 4.0f }, { 121, 4.0f } };
    for (auto [cables, factor] : factors)
        EXPECT_EQ (routingFactor (cables), factor) << cables;

    // Compensation is the reciprocal of the gain clamped to [0.1, 10]: gain 50 gives 0.02, raised
    // to 0.1, and gain 0.02 gives 50, lowered to 10.
    const std::pair<float, float> compensations[] { { 1.0f, 1.0f }, { 4.0f, 0.25f }, { 10.0f, 0.1f }, { 50.0f, 0.1f },
                                                    { 0.1f, 10.0f }, { 0.02f, 10.0f } };
    for (auto [gain, compensation] : compensations)
        EXPECT_FLOAT_EQ (compensationFor (gain), compensation) << gain;
}
