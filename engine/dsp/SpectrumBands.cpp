/*
 * Turns a block of output samples into 31 band levels: makeWindow builds the normalised Hann
 * window once, and compute windows, transforms and converts to magnitudes in place, then averages
 * the bins each band covers and publishes its dB level through relaxed atomic stores.
 */
#include "SpectrumBands.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float floorDb = -60.0f;
    constexpr float bandEdgeFactor = 1.122462f; // a sixth of an octave
    constexpr int nyquistBin = SpectrumBands::fftSize / 2;

    constexpr std::array<float, SpectrumBands::numBands> centerFreqs {
        20.0f, 25.0f, 31.5f, 40.0f, 50.0f, 63.0f, 80.0f, 100.0f, 125.0f, 160.0f, 200.0f,
        250.0f, 315.0f, 400.0f, 500.0f, 630.0f, 800.0f, 1000.0f, 1250.0f, 1600.0f, 2000.0f,
        2500.0f, 3150.0f, 4000.0f, 5000.0f, 6300.0f, 8000.0f, 10000.0f, 12500.0f, 16000.0f, 20000.0f
    };
}

std::array<float, SpectrumBands::fftSize> SpectrumBands::makeWindow()
{
    std::array<float, fftSize> window {};
    juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(), (size_t) fftSize,
                                                              juce::dsp::WindowingFunction<float>::hann, false);
    float sum = 0.0f;
    for (auto w : window)
        sum += w;
    // Hann values sum to about half the length, so this roughly doubles each value.
    for (auto& w : window)
        w *= (float) fftSize / sum;
    return window;
}

void SpectrumBands::compute (std::array<float, fftSize * 2>& fftData, const std::array<float, fftSize>& spectrumWindow,
                             const juce::dsp::FFT& spectrumFFT, double currentSampleRate,
                             std::array<std::atomic<float>, numBands>& spectrumBands) noexcept
{
    juce::FloatVectorOperations::multiply (fftData.data(), spectrumWindow.data(), fftSize);

    spectrumFFT.performRealOnlyForwardTransform (fftData.data(), false);

    // Bin i's magnitude into slot i; reading slots 2i and 2i + 1 stays ahead of the writes.
    for (int i = 0; i < fftSize; ++i)
        fftData[(size_t) i] = std::sqrt (fftData[(size_t) (2 * i)] * fftData[(size_t) (2 * i)]
                                         + fftData[(size_t) (2 * i + 1)] * fftData[(size_t) (2 * i + 1)]);

    // The upper half held raw transform output already turned into magnitudes; zeroing it leaves
    // only the magnitudes in the work area.
    std::fill (fftData.begin() + fftSize, fftData.end(), 0.0f);

    // The bin spacing, sampleRate / 2048; at 48 kHz it is 23.4375 Hz.
    const auto binWidth = (float) currentSampleRate * 0.5f * (1.0f / 1024.0f);
    constexpr auto binScale = 1.0f / 1024.0f;

    for (int band = 0; band < numBands; ++band)
    {
        const auto fc = centerFreqs[(size_t) band];
        auto lo = (int) ((fc / bandEdgeFactor) / binWidth);
        // At 48 kHz the 1000 Hz band gives lo 38 and hi 47, averaging bins 38 to 46.
        auto hi = (int) ((fc * bandEdgeFactor) / binWidth);

        // At low sample rates the top bands start at or above Nyquist: there is nothing to show.
        if (lo >= nyquistBin)
        {
            spectrumBands[(size_t) band].store (floorDb, std::memory_order_relaxed);
            continue;
        }

        lo = juce::jmax (lo, 1);
        hi = juce::jmin (hi, nyquistBin);
        // The 20 Hz band at 48 kHz gives lo 0 and hi 0; lo becomes 1, skipping the DC bin, and hi
        // becomes 2, so one bin is read.
        if (hi <= lo)
            hi = lo + 1;

        float sum = 0.0f;
        for (int k = lo; k < hi; ++k)
            sum += fftData[(size_t) k] * binScale;

        // The mean scaled magnitude doubled, then converted to dB and held at -60 or above.
        const auto level = 2.0f * (sum / (float) (hi - lo));
        spectrumBands[(size_t) band].store (level > 0.0f ? juce::jmax (20.0f * std::log10 (level), floorDb) : floorDb,
                                            std::memory_order_relaxed);
    }
}
