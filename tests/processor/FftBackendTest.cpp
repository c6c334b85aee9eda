/*
 * Counts the FFTW plans and executions made on a thread while it is inside processBlock. With
 * these counts it checks that the spectrum analyser and the cabinet convolution transform through
 * FFTW there without ever creating a plan. processCounted raises a thread-local flag around each
 * block. The wrapper functions add to the atomic counters only while that flag is set, then
 * forward to the real FFTW function, so calls from other threads pass through uncounted.
 */
#include <gtest/gtest.h>

#include "EngineHarness.h"

#include <atomic>
#include <cmath>

// The test binary is linked with --wrap for FFTW's plan and execute functions (tests/processor/CMakeLists.txt),
// so every call JUCE's FFT makes into FFTW passes through these counters first.
namespace
{
    // Only the transforms made inside processBlock count: the convolution's loader thread makes
    // its own while it prepares a response.
    std::atomic<int> executions { 0 };
    // This counter is never reset between tests, so a check that it is still zero covers every
    // counted block run before it in the same binary.
    std::atomic<int> plansInsideProcessBlock { 0 };
    // Because the flag is thread_local, a flag set on the test thread never reads as set on the
    // loader thread.
    thread_local bool insideProcessBlock = false;

    void processCounted (VoltbloomAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
    {
        insideProcessBlock = true;
        EngineHarness::process (processor, buffer);
        insideProcessBlock = false;
    }
}

extern "C"
{
    // Declarations of the original FFTW entry points, which the --wrap linking makes reachable
    // under the __real_ names.
    void* __real_fftwf_plan_dft_1d (int, void*, void*, int, int);
    void* __real_fftwf_plan_dft_r2c_1d (int, void*, void*, int);
    void* __real_fftwf_plan_dft_c2r_1d (int, void*, void*, int);
    void __real_fftwf_execute_dft (void*, void*, void*);
    void __real_fftwf_execute_dft_r2c (void*, void*, void*);
    void __real_fftwf_execute_dft_c2r (void*, void*, void*);

    // Each wrapper only counts and forwards: arguments and the return value pass through
    // unchanged, so FFTW behaves as it would without the wrap.
    void* __wrap_fftwf_plan_dft_1d (int n, void* in, void* out, int sign, int flags)
    {
        plansInsideProcessBlock += insideProcessBlock ? 1 : 0;
        return __real_fftwf_plan_dft_1d (n, in, out, sign, flags);
    }

    void* __wrap_fftwf_plan_dft_r2c_1d (int n, void* in, void* out, int flags)
    {
        plansInsideProcessBlock += insideProcessBlock ? 1 : 0;
        return __real_fftwf_plan_dft_r2c_1d (n, in, out, flags);
    }

    void* __wrap_fftwf_plan_dft_c2r_1d (int n, void* in, void* out, int flags)
    {
        plansInsideProcessBlock += insideProcessBlock ? 1 : 0;
        return __real_fftwf_plan_dft_c2r_1d (n, in, out, flags);
    }

    void __wrap_fftwf_execute_dft (void* plan, void* in, void* out)     { executions += insideProcessBlock ? 1 : 0; __real_fftwf_execute_dft (plan, in, out); }
    void __wrap_fftwf_execute_dft_r2c (void* plan, void* in, void* out) { executions += insideProcessBlock ? 1 : 0; __real_fftwf_execute_dft_r2c (plan, in, out); }
    void __wrap_fftwf_execute_dft_c2r (void* plan, void* in, void* out) { executions += insideProcessBlock ? 1 : 0; __real_fftwf_execute_dft_c2r (plan, in, out); }
}

using namespace EngineHarness;

TEST (FftBackend, SpectrumRunsOnFftwOneTransformPer2048Samples)
{
    VoltbloomAudioProcessor processor;
    prepareBareChain (processor, 48000.0, 512); // no cabinet: the spectrum alone transforms
    setPlain (processor, "spectrum_viz", 1.0f);

    // Counts are taken as differences, since executions keeps whatever earlier tests added to it.
    const auto before = executions.load();
    const auto plansBefore = plansInsideProcessBlock.load();

    for (int block = 0; block < 8; ++block) // 4096 samples of channel 0: two analyses of a 2 kHz tone
    {
        auto buffer = makeBuffer (processor, 512);
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, 0.1f * std::sin (juce::MathConstants<float>::twoPi * 2000.0f * (float) (block * 512 + i) / 48000.0f));
        processCounted (processor, buffer);
    }

    // 4096 samples make exactly two complete 2048-sample frames, hence two executions; with no
    // cabinet in the chain, nothing else transforms.
    EXPECT_EQ (executions.load() - before, 2);
    // The analyses must reuse plans made before processing started.
    EXPECT_EQ (plansInsideProcessBlock.load(), plansBefore);
    // Band 20 is the band around 2 kHz, so the tone must lift it above the -60 dB floor.
    EXPECT_GT (processor.spectrumBands[20].load(), -60.0f);
}

TEST (FftBackend, CabinetConvolutionRunsOnFftwAndNeverPlansOnTheAudioThread)
{
    VoltbloomAudioProcessor processor;
    setPlain (processor, "spectrum_viz", 0.0f);
    setPlain (processor, "autogain", 0.0f);
    prepare (processor, 48000.0, 256); // loads the built-in cabinet

    // The built-in cabinet loads on another thread, so silent blocks are played, with a
    // millisecond's pause after each, until the convolution reports a response. The wait gives up
    // after 2000 tries.
    for (int wait = 0; wait < 2000 && processor.convolution.getCurrentIRSize() == 0; ++wait)
    {
        auto silence = makeBuffer (processor, 256);
        processCounted (processor, silence);
        juce::Thread::sleep (1);
    }
    ASSERT_GT (processor.convolution.getCurrentIRSize(), 0);

    const auto before = executions.load();
    for (int block = 0; block < 16; ++block)
    {
        auto buffer = makeBuffer (processor, 256);
        // An impulse at the start of each block gives the convolution real input to transform.
        buffer.setSample (0, 0, 1.0f);
        processCounted (processor, buffer);
    }

    // More than 16 transforms over 16 blocks means more than one per 256-sample block on average.
    EXPECT_GT (executions.load() - before, 16);
    // Compared with zero rather than with a value taken before, so plans made while waiting for
    // the response are ruled out as well.
    EXPECT_EQ (plansInsideProcessBlock.load(), 0);
}
