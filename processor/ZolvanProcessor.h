#pragma once

#include "ChannelSettings.h"
#include "Parameters.h"
#include "ZolvanVST3Extensions.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

namespace zolvan
{
/** Levels of one main-bus channel, published at the end of every block. */
struct ChannelMeters
{
    std::atomic<float> inputPeakDb { -60.0f };
    std::atomic<float> outputPeakDb { -60.0f };
    std::atomic<float> gainReductionDb { 0.0f };
    std::atomic<float> inputRmsDb { -60.0f };
    std::atomic<float> outputRmsDb { -60.0f };
    std::atomic<float> grLimitDb { 0.0f };
};

class ZolvanProcessor : public juce::AudioProcessor
{
public:
    ZolvanProcessor();
    ~ZolvanProcessor() override;

    juce::String getPageFileName() const override { return "ZolvanPages.xml"; }
    const juce::String getName() const override { return "Zolvan"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;
    void setNonRealtime (bool isNonRealtime) noexcept override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    juce::VST3ClientExtensions* getVST3ClientExtensions() override { return vst3Extensions.get(); }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Fills `out` from set A (0) or set B (1); other indices are clamped. */
    void readChannelSettings (ChannelSettings& out, int set) const noexcept;
    int getStereoMode() const noexcept;
    int getUnitIndex() const noexcept;

    juce::AudioProcessorValueTreeState apvts;

    // Published members: each crosses threads as a single atomic field.
    std::atomic<int> mainBusChannels { 2 };
    std::array<ChannelMeters, 2> channelMeters;
    std::array<std::atomic<float>, 6> deqBandGainDb {};
    std::array<ChannelParameterSet, 2> channelParameters;
    std::atomic<bool> isLoadingState { false };
    std::atomic<int> stateGeneration { 0 };
    std::atomic<bool> analyserEnabled { false };
    int analyserWriteIndex = 0;
    float analyserRing[2][4096] {};
    std::atomic<bool> scSoloActive { false };
    std::shared_ptr<std::atomic<float>> sharedGainReduction = std::make_shared<std::atomic<float>> (0.0f);
    double sampleRate = 48000.0;
    std::atomic<int> osMode { 0 };
    std::atomic<int> osOffline { 0 };
    std::atomic<int> uiScale { 100 };
    std::atomic<bool> expandedView { false };
    juce::AudioParameterFloat* compGrMeter = nullptr;
    float lastReportedGainReduction = -1.0f;

private:
    static BusesProperties makeBuses();

    /** A raw-value pointer of a global parameter, looked up once at construction. */
    std::atomic<float>* globalRaw (const char* id) const;

    struct GlobalParameters
    {
        std::atomic<float>* voiceMode = nullptr;
        std::atomic<float>* inputTrim = nullptr;
        std::atomic<float>* outputTrim = nullptr;
        std::atomic<float>* saturation = nullptr;
        std::atomic<float>* stereoMode = nullptr;
        std::atomic<float>* revision = nullptr;
        std::atomic<float>* lookMode = nullptr;
        std::atomic<float>* bypass = nullptr;
        std::atomic<float>* mixLaw = nullptr;
        std::atomic<float>* parallelAutoGain = nullptr;
        std::atomic<float>* colour = nullptr;
        std::atomic<float>* railMode = nullptr;
        std::atomic<float>* deqOrder = nullptr;
    };

    GlobalParameters globals;
    std::unique_ptr<ZolvanVST3Extensions> vst3Extensions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZolvanProcessor)
};
} // namespace zolvan
