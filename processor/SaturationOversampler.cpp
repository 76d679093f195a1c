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

        /** One sample through the sections; returns {direct, delayed, direct, delayed}. */
        template <size_t numSections>
        [[gnu::always_inline]] inline Lanes run (Lanes v, const Lanes* a, Lanes* s) noexcept
        {
            const auto count = numSections > 0 ? numSections : coefficients.size();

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
                return Lanes{y[0], v[1], y[2], v[3]};
            }

            return v;
        }
    };

    Direction up, down;
    juce::AudioBuffer<float> buffer;  // this stage's output at its rate
    std::array<float, 2> downDelay{}; // the delayed path's previous output, per channel

    /** in: numSamples per channel at the lower rate; writes 2 numSamples into the buffer. */
    template <size_t numSections>
    [[gnu::always_inline]] inline void processUp (const float* in0, const float* in1, size_t numSamples) noexcept
    {
        // The section count as a constant lets the compiler keep every state in a register.
        auto* out0 = buffer.getWritePointer (0);
        auto* out1 = in1 != nullptr ? buffer.getWritePointer (1) : nullptr;
        std::array<Lanes, numSections == 0 ? 1 : numSections> fixedStates{};
        auto* s = numSections > 0 ? fixedStates.data() : up.states.data();
        std::copy_n (up.states.data(), numSections, fixedStates.data());

        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto x0 = in0[i], x1 = in1 != nullptr ? in1[i] : 0.0f;
            const auto v = up.run<numSections> (Lanes{x0, x0, x1, x1}, up.coefficients.data(), s);
            out0[2 * i] = v[0];
            out0[2 * i + 1] = v[1];

            if (out1 != nullptr)
            {
                out1[2 * i] = v[2];
                out1[2 * i + 1] = v[3];
            }
        }

        std::copy_n (fixedStates.data(), numSections, up.states.data());
        up.snapToZero();
    }

    /** Reads 2 numSamples from the buffer; writes numSamples per channel at the lower rate. */
    template <size_t numSections>
    [[gnu::always_inline]] inline void processDown (float* out0, float* out1, size_t numSamples) noexcept
    {
        const auto* in0 = buffer.getReadPointer (0);
        const auto* in1 = out1 != nullptr ? buffer.getReadPointer (1) : in0;
        std::array<Lanes, numSections == 0 ? 1 : numSections> fixedStates{};
        auto* s = numSections > 0 ? fixedStates.data() : down.states.data();
        std::copy_n (down.states.data(), numSections, fixedStates.data());
        // Each channel's output is the delayed path's previous output plus the direct path's, halved: lanes 0
        // and 2 of one vector sum, with the delays in those lanes.
        Lanes delays{downDelay[0], 0.0f, downDelay[1], 0.0f};
        const Lanes half{0.5f, 0.5f, 0.5f, 0.5f};

        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto v = down.run<numSections> (Lanes{in0[2 * i], in0[2 * i + 1], in1[2 * i], in1[2 * i + 1]}, down.coefficients.data(), s);
            const auto halved = (delays + v) * half;
            delays = Lanes{v[1], v[1], v[3], v[3]};
            out0[i] = halved[0];

            if (out1 != nullptr)
                out1[i] = halved[2];
        }

        downDelay = {delays[0], out1 != nullptr ? delays[2] : downDelay[1]};
        std::copy_n (fixedStates.data(), numSections, down.states.data());
        down.snapToZero();
    }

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

    // The stages' loops, compiled for the baseline vector unit, AVX2 and AVX-512: the four lanes stay one
    // vector, but the wider units' three-operand forms drop the register copies the baseline needs. No
    // multiply is fused with an add, so every clone gives the framework's bits.

    /** Every stage up from numSamples base-rate samples per channel. */
    ZOLVAN_GAIN_PATH_CLONES
    static void upAll (std::vector<HalfBandStage>& stages, size_t numChannels, const float* in0, const float* in1, size_t numSamples) noexcept
    {
        for (auto& stage : stages)
        {
            withSectionCount (stage.up.coefficients.size(), [&] (auto sections)
                              { stage.template processUp<decltype (sections)::value> (in0, in1, numSamples); });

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

            withSectionCount (stage.down.coefficients.size(), [&] (auto sections)
                              { stage.template processDown<decltype (sections)::value> (out0, out1, numSamples); });
            numSamples /= 2;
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
