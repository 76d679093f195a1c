// The saturation stage's 8x oversampler: the framework's half-band polyphase IIR design, run with both
// channels and both allpass paths of a stage side by side in one vector.
#include "SaturationOversampler.h"

#include "FastMath.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace zolvan
{
namespace
{
    // Four float lanes: channel 0's direct and delayed allpass paths, then channel 1's. Every lane sees exactly
    // the operations the framework's scalar loop performs for its path, so the results are the same bits.
#if defined(__GNUC__) || defined(__clang__)
    using Lanes = float __attribute__ ((vector_size (16)));
#else
    struct Lanes
    {
        float v[4];
        float operator[] (size_t i) const noexcept { return v[i]; }
        friend Lanes operator+ (Lanes a, Lanes b) noexcept { return {a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}; }
        friend Lanes operator- (Lanes a, Lanes b) noexcept { return {a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}; }
        friend Lanes operator* (Lanes a, Lanes b) noexcept { return {a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}; }
    };
#endif

    /** Lanes {y0, v1, y2, v3}: the direct path's lanes from y, the delayed path's from v. */
    [[gnu::always_inline]] inline Lanes directFrom (Lanes y, Lanes v) noexcept { return Lanes{y[0], v[1], y[2], v[3]}; }

#if defined(__GNUC__) || defined(__clang__)
    // Eight float lanes: one stage's way up (the lower four, as Lanes) and its way down (the upper four). The
    // baseline vector unit runs them as two vectors, AVX2 and AVX-512 as one.
#define ZOLVAN_OVERSAMPLER_PAIRS 1
    // Everything that takes or returns these vectors is inlined into the clones and never called across an
    // interface, so the warning that a 32-byte vector is passed differently with and without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
    using Wide = float __attribute__ ((vector_size (32)));

    [[gnu::always_inline]] inline Wide join (Lanes low, Lanes high) noexcept { return __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7); }
    [[gnu::always_inline]] inline Lanes lower (Wide w) noexcept { return __builtin_shufflevector (w, w, 0, 1, 2, 3); }
    [[gnu::always_inline]] inline Lanes upper (Wide w) noexcept { return __builtin_shufflevector (w, w, 4, 5, 6, 7); }
    [[gnu::always_inline]] inline Wide directFrom (Wide y, Wide v) noexcept { return __builtin_shufflevector (y, v, 0, 9, 2, 11, 4, 13, 6, 15); }
#else
#define ZOLVAN_OVERSAMPLER_PAIRS 0
#endif

    // The framework's own snap of filter states below 1e-8 at the end of every pass (JUCE_DSP_ENABLE_SNAP_TO_ZERO).
    void snapToZero (Lanes& s) noexcept
    {
        float lanes[4];
        std::memcpy (lanes, &s, sizeof (lanes));

        for (auto& v : lanes)
            juce::dsp::util::snapToZero (v);

        std::memcpy (&s, lanes, sizeof (lanes));
    }
} // namespace

/** One 2x stage: the direct path runs on lanes 0 and 2, the delayed path on lanes 1 and 3. Where the direct
    path has one section more than the delayed one (an odd number of allpass coefficients), that section runs
    on its own after the shared ones, and its lanes 1 and 3 are ignored. */
struct SaturationOversampler::HalfBandStage
{
    struct Direction
    {
        std::vector<Lanes> coefficients, states;
        bool extraDirectSection = false;
        Lanes extraCoefficient{}, extraState{};

        void design (float transitionWidth, float stopBandDb)
        {
            const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopBandDb);
            std::vector<float> direct, delayed;

            for (int i = 0; i < structure.directPath.size(); ++i)
                direct.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);

            // The delayed path's first element is the pure one-sample delay between the paths.
            for (int i = 1; i < structure.delayedPath.size(); ++i)
                delayed.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

            jassert (direct.size() == delayed.size() || direct.size() == delayed.size() + 1);

            for (size_t k = 0; k < delayed.size(); ++k)
                coefficients.push_back (Lanes{direct[k], delayed[k], direct[k], delayed[k]});

            extraDirectSection = direct.size() > delayed.size();
            if (extraDirectSection)
                extraCoefficient = Lanes{direct.back(), 0.0f, direct.back(), 0.0f};

            states.assign (coefficients.size(), Lanes{});
        }

        void reset() noexcept
        {
            std::fill (states.begin(), states.end(), Lanes{});
            extraState = Lanes{};
        }

        void snapToZero() noexcept
        {
            for (auto& s : states)
                zolvan::snapToZero (s);

            zolvan::snapToZero (extraState);
        }
    };

    Direction up, down;
    juce::AudioBuffer<float> buffer;  // this stage's output at its rate
    std::array<float, 2> downDelay{}; // the delayed path's previous output, per channel

    /** One sample through a direction's sections: lanes in the order of Lanes, once or (Wide) twice over;
        returns {direct, delayed, ...}. */
    template <size_t numSections, typename Vector>
    [[gnu::always_inline]] static inline Vector run (Vector v, const Vector* a, Vector* s, size_t count, bool extraDirectSection, Vector extraCoefficient, Vector& extraState) noexcept
    {
        if constexpr (numSections > 0)
            count = numSections;

        for (size_t k = 0; k < count; ++k)
        {
            const auto y = a[k] * v + s[k];
            s[k] = v - a[k] * y;
            v = y;
        }

        if (extraDirectSection)
        {
            const auto y = extraCoefficient * v + extraState;
            extraState = v - extraCoefficient * y;
            return directFrom (y, v);
        }

        return v;
    }

    /** From in (numSamples per channel at the lower rate, in1 null for one channel) to out (2 numSamples). */
    template <size_t numSections>
    [[gnu::always_inline]] inline void processUp (const float* in0, const float* in1, float* out0, float* out1, size_t numSamples) noexcept
    {
        // The section count as a constant lets the compiler keep every state in a register.
        std::array<Lanes, numSections == 0 ? 1 : numSections> fixedStates{};
        auto* s = numSections > 0 ? fixedStates.data() : up.states.data();
        std::copy_n (up.states.data(), numSections, fixedStates.data());

        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto x0 = in0[i], x1 = in1 != nullptr ? in1[i] : 0.0f;
            const auto v = run<numSections> (Lanes{x0, x0, x1, x1}, up.coefficients.data(), s, up.coefficients.size(), up.extraDirectSection, up.extraCoefficient, up.extraState);
            out0[2 * i] = v[0];
            out0[2 * i + 1] = v[1];

            if (out1 != nullptr)
            {
                out1[2 * i] = v[2];
                out1[2 * i + 1] = v[3];
            }
        }

        std::copy_n (fixedStates.data(), numSections, up.states.data());
    }

    /** From in (2 numSamples per channel) to out (numSamples at the lower rate, out1 null for one channel). */
    template <size_t numSections>
    [[gnu::always_inline]] inline void processDown (const float* in0, const float* in1, float* out0, float* out1, size_t numSamples) noexcept
    {
        std::array<Lanes, numSections == 0 ? 1 : numSections> fixedStates{};
        auto* s = numSections > 0 ? fixedStates.data() : down.states.data();
        std::copy_n (down.states.data(), numSections, fixedStates.data());
        // Each channel's output is the delayed path's previous output plus the direct path's, halved: lanes 0
        // and 2 of one vector sum, with the delays in those lanes.
        Lanes delays{downDelay[0], 0.0f, downDelay[1], 0.0f};
        const Lanes half{0.5f, 0.5f, 0.5f, 0.5f};

        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto v = run<numSections> (Lanes{in0[2 * i], in0[2 * i + 1], in1[2 * i], in1[2 * i + 1]}, down.coefficients.data(), s, down.coefficients.size(), down.extraDirectSection, down.extraCoefficient, down.extraState);
            const auto halved = (delays + v) * half;
            delays = Lanes{v[1], v[1], v[3], v[3]};
            out0[i] = halved[0];

            if (out1 != nullptr)
                out1[i] = halved[2];
        }

        downDelay = {delays[0], out1 != nullptr ? delays[2] : downDelay[1]};
        std::copy_n (fixedStates.data(), numSections, down.states.data());
    }

#if ZOLVAN_OVERSAMPLER_PAIRS
    /** processUp and processDown over numSamples each, side by side in the two halves of one eight-lane vector:
        the two directions are independent, so each waits on its allpass recursions while the other's run.
        Every lane sees the operations of processUp or processDown, so the samples are the same bits. */
    template <size_t numSections>
    [[gnu::always_inline]] inline void processPair (const float* upIn0, const float* upIn1, float* upOut0, float* upOut1, const float* downIn0, const float* downIn1, float* downOut0, float* downOut1, size_t numSamples) noexcept
    {
        static_assert (numSections > 0);
        std::array<Wide, numSections> a, s;

        for (size_t k = 0; k < numSections; ++k)
        {
            a[k] = join (up.coefficients[k], down.coefficients[k]);
            s[k] = join (up.states[k], down.states[k]);
        }

        const auto extraCoefficient = join (up.extraCoefficient, down.extraCoefficient);
        auto extraState = join (up.extraState, down.extraState);
        Lanes delays{downDelay[0], 0.0f, downDelay[1], 0.0f};
        const Lanes half{0.5f, 0.5f, 0.5f, 0.5f};

        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto x0 = upIn0[i], x1 = upIn1 != nullptr ? upIn1[i] : 0.0f;
            const Wide x{x0, x0, x1, x1, downIn0[2 * i], downIn0[2 * i + 1], downIn1[2 * i], downIn1[2 * i + 1]};
            const auto v = run<numSections> (x, a.data(), s.data(), numSections, up.extraDirectSection, extraCoefficient, extraState);
            upOut0[2 * i] = v[0];
            upOut0[2 * i + 1] = v[1];

            if (upOut1 != nullptr)
            {
                upOut1[2 * i] = v[2];
                upOut1[2 * i + 1] = v[3];
            }

            const auto d = upper (v);
            const auto halved = (delays + d) * half;
            delays = Lanes{d[1], d[1], d[3], d[3]};
            downOut0[i] = halved[0];

            if (downOut1 != nullptr)
                downOut1[i] = halved[2];
        }

        for (size_t k = 0; k < numSections; ++k)
        {
            up.states[k] = lower (s[k]);
            down.states[k] = upper (s[k]);
        }

        up.extraState = lower (extraState);
        down.extraState = upper (extraState);
        downDelay = {delays[0], downOut1 != nullptr ? delays[2] : downDelay[1]};
    }
#endif

    /** Calls f with the section count as a constant for the counts the stage table gives, 0 (run-time
        count) otherwise. */
    template <typename Function>
    [[gnu::always_inline]] static inline void withSectionCount (size_t count, Function&& f) noexcept
    {
        switch (count)
        {
            case 2:
                f (std::integral_constant<size_t, 2>{});
                break;
            case 3:
                f (std::integral_constant<size_t, 3>{});
                break;
            case 5:
                f (std::integral_constant<size_t, 5>{});
                break;
            default:
                f (std::integral_constant<size_t, 0>{});
                break;
        }
    }

    /** Where stage s of a chunked pass reads and writes: its input at the lower rate (the block or the stage
        before's buffer) and its own buffer, each from the sample that base-rate sample `first` starts. */
    struct Ends
    {
        float *low0, *low1, *high0, *high1;
        size_t length; // at the lower rate
    };

    // The stages' loops, compiled for the baseline vector unit, AVX2 and AVX-512: the four lanes stay one
    // vector, but the wider units' three-operand forms drop the register copies the baseline needs. No
    // multiply is fused with an add, so every clone gives the framework's bits.

    /** Every stage up from numSamples base-rate samples per channel. */
    ZOLVAN_GAIN_PATH_CLONES
    static void upAll (std::vector<HalfBandStage>& stages, size_t numChannels, const float* in0, const float* in1, size_t numSamples) noexcept
    {
        for (auto& stage : stages)
        {
            auto* out0 = stage.buffer.getWritePointer (0);
            auto* out1 = in1 != nullptr ? stage.buffer.getWritePointer (1) : nullptr;
            withSectionCount (stage.up.coefficients.size(), [&] (auto sections)
                              { stage.template processUp<decltype (sections)::value> (in0, in1, out0, out1, numSamples); });
            stage.up.snapToZero();

            // Later stages take the whole buffer of the one before, as the framework's do.
            numSamples *= 2;
            in0 = stage.buffer.getReadPointer (0);
            in1 = numChannels > 1 ? stage.buffer.getReadPointer (1) : nullptr;
        }
    }

    /** Every stage down into numSamples base-rate samples per channel (out1 null for one channel). */
    ZOLVAN_GAIN_PATH_CLONES
    static void downAll (std::vector<HalfBandStage>& stages, size_t numChannels, float* output0, float* output1, size_t numBaseSamples) noexcept
    {
        auto numSamples = numBaseSamples << (stages.size() - 1);

        for (auto s = stages.size(); s-- > 0;)
        {
            auto& stage = stages[s];
            float* out0 = output0;
            float* out1 = output1;

            if (s > 0)
            {
                auto& previous = stages[s - 1].buffer;
                out0 = previous.getWritePointer (0);
                out1 = numChannels > 1 ? previous.getWritePointer (1) : nullptr;
            }

            const auto* in0 = stage.buffer.getReadPointer (0);
            const auto* in1 = out1 != nullptr ? stage.buffer.getReadPointer (1) : in0;
            withSectionCount (stage.down.coefficients.size(), [&] (auto sections)
                              { stage.template processDown<decltype (sections)::value> (in0, in1, out0, out1, numSamples); });
            stage.down.snapToZero();
            numSamples /= 2;
        }
    }

    /** One step t of a chunked pass over the block (see processSamples): stage s runs chunk t up and chunk
        t - (S - s) down, S the number of stages, so that each direction's input is ready and the two run
        side by side. The states are not snapped to zero here but once after the block, as in the whole-block
        passes. */
    ZOLVAN_GAIN_PATH_CLONES
    static void chunkStep (std::vector<HalfBandStage>& stages, size_t numChannels, const ChunkedPass& pass, size_t t) noexcept
    {
        const auto numStages = stages.size();

        const auto ends = [&] (size_t s, size_t chunk)
        {
            const auto first = chunk * chunkLength;
            const auto length = std::min (chunkLength, pass.numSamples - first);
            Ends e{};

            if (s == 0)
            {
                e.low0 = pass.block0 + first;
                e.low1 = pass.block1 != nullptr ? pass.block1 + first : nullptr;
            }
            else
            {
                auto& lower = stages[s - 1].buffer;
                e.low0 = lower.getWritePointer (0) + (first << s);
                e.low1 = numChannels > 1 ? lower.getWritePointer (1) + (first << s) : nullptr;
            }

            auto& own = stages[s].buffer;
            e.high0 = own.getWritePointer (0) + (first << (s + 1));
            e.high1 = e.low1 != nullptr ? own.getWritePointer (1) + (first << (s + 1)) : e.high0;
            e.length = length << s;
            return e;
        };

        for (size_t s = 0; s < numStages; ++s)
        {
            auto& stage = stages[s];
            const auto lag = numStages - s;
            const auto hasUp = t < pass.numChunks;
            const auto hasDown = t >= lag && t - lag < pass.numChunks;
            const auto u = hasUp ? ends (s, t) : Ends{};
            const auto d = hasDown ? ends (s, t - lag) : Ends{};
            const auto upLength = u.length, downLength = d.length;
            // Up reads the lower-rate side and writes the stage's buffer; down the other way round.
            auto* upOut1 = u.low1 != nullptr ? u.high1 : nullptr;
            size_t paired = 0;

#if ZOLVAN_OVERSAMPLER_PAIRS
            if (hasUp && hasDown && stage.up.extraDirectSection == stage.down.extraDirectSection)
            {
                withSectionCount (stage.up.coefficients.size(), [&] (auto sections)
                                  {
                                      if constexpr (decltype (sections)::value > 0)
                                      {
                                          if (stage.down.coefficients.size() == decltype (sections)::value)
                                          {
                                              paired = std::min (upLength, downLength);
                                              stage.template processPair<decltype (sections)::value> (u.low0, u.low1, u.high0, upOut1, d.high0, d.high1, d.low0, d.low1, paired);
                                          }
                                      } });
            }
#endif

            if (hasUp && upLength > paired)
                withSectionCount (stage.up.coefficients.size(), [&] (auto sections)
                                  { stage.template processUp<decltype (sections)::value> (u.low0 + paired, u.low1 != nullptr ? u.low1 + paired : nullptr, u.high0 + 2 * paired, upOut1 != nullptr ? upOut1 + 2 * paired : nullptr, upLength - paired); });

            if (hasDown && downLength > paired)
                withSectionCount (stage.down.coefficients.size(), [&] (auto sections)
                                  { stage.template processDown<decltype (sections)::value> (d.high0 + 2 * paired, d.high1 + 2 * paired, d.low0 + paired, d.low1 != nullptr ? d.low1 + paired : nullptr, downLength - paired); });
        }
    }
};
SaturationOversampler::SaturationOversampler (size_t channels, const std::vector<Stage>& stages) :
    numChannels (std::clamp (channels, (size_t) 1, (size_t) 2)),
    halfBandStages (stages.size())
{
    juce::dsp::Oversampling<float> reference (numChannels);

    for (size_t s = 0; s < stages.size(); ++s)
    {
        const auto& stage = stages[s];
        halfBandStages[s].up.design (stage.transitionWidth, stage.stopBandDb);
        halfBandStages[s].down.design (stage.transitionWidth, stage.stopBandDb);
        reference.addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                        stage.transitionWidth,
                                        stage.stopBandDb,
                                        stage.transitionWidth,
                                        stage.stopBandDb);
        factor *= 2;
    }

    // The latency is the framework's own figure for the same stages, worked out from its designs.
    latency = reference.getLatencyInSamples();
}

SaturationOversampler::~SaturationOversampler() = default;

void SaturationOversampler::initProcessing (size_t maximumBaseSamples)
{
    auto length = maximumBaseSamples;

    for (auto& stage : halfBandStages)
    {
        length *= 2;
        stage.buffer.setSize ((int) numChannels, (int) length, false, false, true);
    }

    reset();
}

void SaturationOversampler::reset() noexcept
{
    for (auto& stage : halfBandStages)
    {
        stage.buffer.clear();
        stage.up.reset();
        stage.down.reset();
        stage.downDelay = {};
    }
}

juce::dsp::AudioBlock<float> SaturationOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    const auto numSamples = input.getNumSamples();
    const auto inputChannels = std::min (input.getNumChannels(), numChannels);

    if (halfBandStages.empty() || inputChannels == 0)
        return {};

    const float* in0 = input.getChannelPointer (0);
    const float* in1 = inputChannels > 1 ? input.getChannelPointer (1) : nullptr;

    HalfBandStage::upAll (halfBandStages, numChannels, in0, in1, numSamples);
    return juce::dsp::AudioBlock<float> (halfBandStages.back().buffer).getSubBlock (0, numSamples * factor);
}

SaturationOversampler::ChunkedPass SaturationOversampler::beginChunkedPass (juce::dsp::AudioBlock<float>& block) const noexcept
{
    const auto blockChannels = std::min (block.getNumChannels(), numChannels);
    ChunkedPass pass{};

    if (halfBandStages.empty() || blockChannels == 0)
        return pass;

    pass.block0 = block.getChannelPointer (0);
    pass.block1 = blockChannels > 1 ? block.getChannelPointer (1) : nullptr;
    pass.numSamples = block.getNumSamples();
    pass.numChunks = (pass.numSamples + chunkLength - 1) / chunkLength;
    return pass;
}

void SaturationOversampler::runChunkStep (const ChunkedPass& pass, size_t step) noexcept
{
    HalfBandStage::chunkStep (halfBandStages, numChannels, pass, step);
}

void SaturationOversampler::endChunkedPass() noexcept
{
    for (auto& stage : halfBandStages)
    {
        stage.up.snapToZero();
        stage.down.snapToZero();
    }
}

juce::dsp::AudioBlock<float> SaturationOversampler::oversampledChunk (const ChunkedPass& pass, size_t chunk) noexcept
{
    const auto first = chunk * chunkLength;
    return juce::dsp::AudioBlock<float> (halfBandStages.back().buffer).getSubBlock (first * factor, std::min (chunkLength, pass.numSamples - first) * factor);
}

size_t SaturationOversampler::numStages() const noexcept { return halfBandStages.size(); }

void SaturationOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto outputChannels = std::min (output.getNumChannels(), numChannels);

    if (halfBandStages.empty() || outputChannels == 0)
        return;

    float* out0 = output.getChannelPointer (0);
    float* out1 = outputChannels > 1 ? output.getChannelPointer (1) : nullptr;
    HalfBandStage::downAll (halfBandStages, numChannels, out0, out1, output.getNumSamples());
}
} // namespace zolvan
