// libFuzzer target: arbitrary bytes as a host's saved state. Under the address and
// undefined-behaviour sanitizers any memory fault or undefined operation ends the run;
// on top of that, every parameter must hold a finite, in-range value after each load,
// and the processor must have left its loading state.
//
//   ZolvanStateFuzzer -max_total_time=60 -timeout=10 corpus-work tests/fuzz/corpus
//   ZOLVAN_FUZZ_WRITE_SEEDS=tests/fuzz/corpus ZolvanStateFuzzer -runs=0   (rewrites the seeds)
#include "SeedCorpus.h"

#include "processor/ZolvanProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

// libFuzzer's entry points, called by its own main().
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
struct FuzzContext
{
    // The parameter tree expects the framework's message manager, as in a host.
    juce::ScopedJuceInitialiser_GUI juce;
    zolvan::ZolvanProcessor processor;
};

FuzzContext* context = nullptr;

[[noreturn]] void fail (const juce::String& what)
{
    std::fprintf (stderr, "state fuzzer: %s\n", what.toRawUTF8());
    std::fflush (stderr);
    std::abort();
}

void checkParameters (zolvan::ZolvanProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        const auto normalised = parameter->getValue();
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto id = ranged != nullptr ? ranged->getParameterID() : juce::String (parameter->getParameterIndex());
        if (! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f)
            fail ("parameter " + id + " holds the normalised value " + juce::String (normalised));
        if (ranged == nullptr)
            continue;
        if (! std::isfinite (ranged->convertFrom0to1 (normalised)))
            fail ("parameter " + id + " has no finite plain value");
        // The audio thread reads the tree's raw values, not the parameter objects.
        if (auto* raw = p.apvts.getRawParameterValue (id); raw != nullptr && ! std::isfinite (raw->load()))
            fail ("raw value of " + id + " is " + juce::String (raw->load()));
    }
    if (p.isLoadingState.load())
        fail ("a load left isLoadingState set");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    context = new FuzzContext(); // lives for the whole run, as a plug-in instance in a host
    context->processor.prepareToPlay (48000.0, 64);

    if (const auto* seedDirectory = std::getenv ("ZOLVAN_FUZZ_WRITE_SEEDS"))
    {
        const auto written = zolvan::fuzz::writeSeedCorpus (context->processor, juce::File (juce::String::fromUTF8 (seedDirectory)));
        std::fprintf (stderr, "state fuzzer: wrote %d seeds to %s\n", written, seedDirectory);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Hosts hand over at most an int's worth of bytes; the loader rejects anything near that.
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return -1;
    context->processor.setStateInformation (data, (int) size);
    checkParameters (context->processor);
    return 0;
}
