#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

/** The 31 third-octave bands of the output spectrum, from one windowed 2048-point transform. */
namespace SpectrumBands
{
    constexpr int fftOrder = 11;
    constexpr int fftSize = 1 << fftOrder;
    constexpr int numBands = 31;

    /** The Hann window the analysis uses, scaled so that its 2048 values sum to 2048. */
    std::array<float, fftSize> makeWindow();

    /** Windows and transforms the 2048 samples at the start of `work` (4096 floats, the transform's
        work area), leaves their magnitudes there and stores each band's level in dB (floor -60). */
    void compute (std::array<float, fftSize * 2>& work, const std::array<float, fftSize>& window,
                  const juce::dsp::FFT&, double sampleRate, std::array<std::atomic<float>, numBands>& bands) noexcept;
}
