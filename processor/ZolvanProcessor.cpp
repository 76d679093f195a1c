/*
 * Builds the processor and its fixed connections to the host. It declares a stereo main bus and an
 * optional sidechain, and caches raw parameter pointers for both channel sets and the globals, so
 * the audio thread reads atomics with no lookup. It adds a gain-reduction meter parameter that
 * cannot be automated, and runs one preparation at the default rate so that a block arriving
 * before the host prepares finds its buffers sized. The remaining methods check layouts and read
 * settings and choice indices from the cached pointers.
 */
#include "ZolvanProcessor.h"

#include "../controls/Filmstrip.h"
#include "../editor/ZolvanEditor.h"

namespace zolvan
{
juce::AudioProcessor::BusesProperties ZolvanProcessor::makeBuses()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);
}

ZolvanProcessor::ZolvanProcessor() :
    juce::AudioProcessor (makeBuses()),
    apvts (*this, nullptr, "PARAMETERS", createParameterLayout()),
    imageCache (getSharedFilmstripCache())
{
    // Set 0 reads the plain parameter IDs and set 1 the same IDs with a "B" suffix. Every pointer
    // is looked up once here and kept for the processor's lifetime.
    for (int set = 0; set < 2; ++set)
    {
        const juce::String suffix = set == 0 ? "" : "B";
        for (size_t i = 0; i < channelParameterIds.size(); ++i)
            channelParameters[(size_t) set].values[i] = apvts.getRawParameterValue (juce::String (channelParameterIds[i]) + suffix);
    }

    globals.voiceMode = globalRaw (ids::voiceMode);
    globals.inputTrim = globalRaw (ids::inputTrim);
    globals.outputTrim = globalRaw (ids::outputTrim);
    globals.saturation = globalRaw (ids::saturation);
    globals.stereoMode = globalRaw (ids::stereoMode);
    globals.revision = globalRaw (ids::revision);
    globals.lookMode = globalRaw (ids::lookMode);
    globals.bypass = globalRaw (ids::bypass);
    globals.mixLaw = globalRaw (ids::mixLaw);
    globals.parallelAutoGain = globalRaw (ids::parallelAutoGain);
    globals.colour = globalRaw (ids::colour);
    globals.railMode = globalRaw (ids::railMode);
    globals.deqOrder = globalRaw (ids::deqOrder);

    // The meter is built here and registered with addParameter rather than through the parameter
    // layout. Its pointer is taken before release() hands ownership to the processor.
    auto meter = std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{ids::compGrMeter, 1},
        "Comp GR",
        juce::NormalisableRange<float>{0.0f, 40.0f, 0.01f},
        0.0f,
        juce::AudioParameterFloatAttributes()
            .withLabel ("dB")
            .withCategory (juce::AudioProcessorParameter::compressorLimiterGainReductionMeter)
            .withAutomatable (false)
            .withMeta (false));
    compGrMeter = meter.get();
    addParameter (meter.release());

    vst3Extensions = std::make_unique<ZolvanVST3Extensions> (sharedGainReduction);

    // Until the host prepares us we run at 48 kHz, so a block that arrives
    // first finds every ring and buffer in place; the oversampler only comes
    // with a real preparation, and the saturation stage waits for it.
    prepareToPlay (sampleRate, 512);
    oversampler.reset();
    // This runs after the oversampler is reset, so the latency it computes has no oversampler in
    // place.
    updateLatency();
}

ZolvanProcessor::~ZolvanProcessor() = default;

std::atomic<float>* ZolvanProcessor::globalRaw (const char* id) const
{
    auto* p = apvts.getRawParameterValue (id);
    // The assertion catches an ID missing from the layout only in debug builds.
    jassert (p != nullptr);
    return p;
}

juce::AudioProcessorParameter* ZolvanProcessor::getBypassParameter() const
{
    return apvts.getParameter (ids::bypass);
}

void ZolvanProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    juce::AudioProcessor::setNonRealtime (isNonRealtime);
}

juce::AudioProcessorEditor* ZolvanProcessor::createEditor()
{
    return new ZolvanEditor (*this);
}

bool ZolvanProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainIn = layouts.getMainInputChannelSet();
    const auto mainOut = layouts.getMainOutputChannelSet();
    // Input and output must be the same set, and that set must be mono or stereo; mono in with
    // stereo out, for example, is refused.
    if (mainIn != mainOut)
        return false;
    if (mainOut != juce::AudioChannelSet::mono() && mainOut != juce::AudioChannelSet::stereo())
        return false;

    // A layout without a second input bus counts as having the sidechain disabled. Otherwise the
    // sidechain may be disabled, mono or stereo.
    const auto sideChain = layouts.inputBuses.size() > 1 ? layouts.getChannelSet (true, 1) : juce::AudioChannelSet::disabled();
    return sideChain.isDisabled() || sideChain == juce::AudioChannelSet::mono() || sideChain == juce::AudioChannelSet::stereo();
}

void ZolvanProcessor::readChannelSettings (ChannelSettings& out, int set) const noexcept
{
    // The set index is clamped, so 5 reads set B and -1 reads set A.
    zolvan::readChannelSettings (channelParameters[(size_t) juce::jlimit (0, 1, set)], out);
}

int ZolvanProcessor::getStereoMode() const noexcept
{
    return choiceIndexFromRaw (globals.stereoMode->load(), 4);
}

int ZolvanProcessor::getUnitIndex() const noexcept
{
    return choiceIndexFromRaw (globals.revision->load(), 5);
}

} // namespace zolvan

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new zolvan::ZolvanProcessor();
}
