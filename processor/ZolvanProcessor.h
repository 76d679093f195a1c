#pragma once

#include "ChannelDspState.h"
#include "ChannelSettings.h"
#include "DelayRing.h"
#include "Parameters.h"
#include "Saturation.h"
#include "SaturationOversampler.h"
#include "VoiceFilter.h"
#include "ZolvanVST3Extensions.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace zolvan
{
struct FilmstripCacheImpl;

/** Levels of one main-bus channel, published at the end of every block. */
struct ChannelMeters
{
    std::atomic<float> inputPeakDb{-60.0f};
    std::atomic<float> outputPeakDb{-60.0f};
    std::atomic<float> gainReductionDb{0.0f};
    std::atomic<float> inputRmsDb{-60.0f};
    std::atomic<float> outputRmsDb{-60.0f};
    std::atomic<float> grLimitDb{0.0f};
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

    /** Makes `loaded` the parameter tree in force (host state or user preset file). */
    void applyLoadedState (juce::ValueTree& loaded);

    /** Every parameter outside `presetExcludedParameterIds` back to its default, hosts notified. */
    void resetParametersToDefaults();

    /** The current preset's name, kept in the tree's "ruvexPresetName" property so that
        it travels with the state. Written on the message thread while a host may save
        the state on another; both hold presetNameLock, which the audio thread never takes. */
    void setPresetName (const juce::String& name);
    juce::String getPresetName() const;

    /** Recomputes both delays of the current "lookMode"; reports a latency change. */
    void updateLookahead();
    int getLookaheadSamples() const noexcept;
    void updateLatency();
    int getOversamplingLatency() const noexcept;
    bool isSaturationBypassed() const noexcept;

    juce::AudioProcessorValueTreeState apvts;

    // Published members: each crosses threads as a single atomic field.
    std::atomic<int> mainBusChannels{2};
    std::array<ChannelMeters, 2> channelMeters;
    std::array<std::atomic<float>, 6> deqBandGainDb{};
    std::array<ChannelParameterSet, 2> channelParameters;
    std::atomic<bool> isLoadingState{false};
    std::atomic<int> stateGeneration{0};
    std::atomic<bool> analyserEnabled{false};
    // The window reads the rings while the audio thread writes them; relaxed atomics make that
    // well defined and cost a plain load or store. A frame may mix samples of two blocks.
    static constexpr int analyserRingSize = 4096;
    std::atomic<int> analyserWriteIndex{0};
    std::atomic<float> analyserRing[2][analyserRingSize]{};
    std::atomic<bool> scSoloActive{false};
    std::shared_ptr<std::atomic<float>> sharedGainReduction = std::make_shared<std::atomic<float>> (0.0f);
    std::atomic<double> sampleRate{48000.0}; // written by prepareToPlay, read by the window too
    std::atomic<int> osMode{0};
    std::atomic<int> osOffline{0};
    std::atomic<int> uiScale{100};
    std::atomic<bool> expandedView{false};
    juce::AudioParameterFloat* compGrMeter = nullptr;
    /** Keeps the decoded images alive while the window is closed and opened again. */
    std::shared_ptr<FilmstripCacheImpl> imageCache;
    float lastReportedGainReduction = -1.0f;

    /** The delays in force in the audio path (lookahead, detector look-behind). */
    std::atomic<int> lookaheadSamples{0};
    std::atomic<int> detectorDelaySamples{0};

    /** The gain path's logarithms and exponentials from libm instead of their fast inline forms:
        the reference the fast path is measured against. Set before processing, never while it runs. */
    bool exactGainMaths = false;

private:
    static BusesProperties makeBuses();

    /** The block runs in chunks of at most this many samples through each path. */
    static constexpr int maxPassChunk = 64;

    /** Everything one processing path keeps between samples. The main path runs
        the layout in force; the copy path keeps running the previous layout
        while a layout change crossfades. */
    struct PathState
    {
        std::array<ChannelDspState, 2> channelDsp;
        std::array<DelayRing, 2> lookaheadRings, detectorDelayRings, soloDelayRings;
        std::array<double, 2> grTraceEnvelope{};
        std::vector<float> grTrace;

        /** A linked set's levels for its neutral transient shaper from the last chunk, stepped beside
            the next chunk's ballistics, or at the end of the block. */
        struct PendingTransient
        {
            std::array<double, maxPassChunk> levels{};
            int length = 0;
            double amount = 0.0;
        } pendingTransient;
    };

    /** Per-block values shared by both passes of a sample. */
    struct BlockContext;

    /** The global switches that decide where the mix takes its dry signal and how it blends. A change
        crossfades from the copy path, which keeps the old switches, as a layout change does. */
    struct MixRouting
    {
        bool parallel = false, autoGain = false, deqPre = true;

        bool operator== (const MixRouting&) const = default;
    };

    MixRouting readMixRouting() const noexcept;
    static double mixShare (const ChannelSettings& settings) noexcept;
    /** Adopts new mix switches through a crossfade; a change during a running crossfade waits for its end. */
    void checkMixRouting();
    /** The copy path takes the main path's state exactly as it is and starts the 15 ms crossfade. */
    void startPathCrossfade();

    void prepareChannelDsp (ChannelDspState& state, double fs);
    void preparePath (PathState& path, int ringSize, int maxBlock);
    void setUpPath (PathState& path, int mode, int channels, const std::array<ChannelSettings, 2>& settings, int unit);
    void checkLayout (int mode, int channels);
    void migrateLayoutState (int fromLayout, int toLayout);

    /** True when every cached value of set A equals its set-B twin. */
    bool channelSetsMatch() const noexcept;
    static bool sameParameterValue (const std::atomic<float>* a, const std::atomic<float>* b) noexcept;
    /** One chunk of the trimmed input and the side chain, indexed from the chunk's start. */
    struct PassInput
    {
        const double* tL;
        const double* tR;
        const double* sL;
        const double* sR;
    };

    template <typename Maths>
    void processPass (PathState& path, int mode, const MixRouting& routing, BlockContext& ctx, int start, int length, const PassInput& in, double* out1, double* out2, bool isMainPath);
    void tapDetector (PathState& path, BlockContext& ctx, int start, int length, const double* e1, const double* e2, bool isMainPath);
    /** Steps the levels a path's neutral transient shaper still waits for. */
    static void flushPendingTransient (PathState& path) noexcept;
    void publishGainReduction (float value);

    void applyLookaheadHandOver();
    void processSaturationStage (juce::AudioBuffer<float>& main, int channels, int numSamples, int unit);
    void processVoiceAndOutputGain (juce::AudioBuffer<float>& main, int channels, int numSamples);
    void processBypass (juce::AudioBuffer<float>& main, int numSamples, bool bypassed);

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

    // Audio-side state. Sized by prepareToPlay; touched only by the audio thread.
    PathState mainPath, copyPath;
    /** Until the first block after preparation has run, nothing has played from the values the
        smoothers, fades and crossfades were prepared at: values that arrive with that block (a
        host's first parameter changes) are taken at once, as if they had been held at preparation. */
    bool startOfPlay = true;
    juce::SmoothedValue<float> inputTrimSmoother, outputTrimSmoother;
    juce::SmoothedValue<float> saturationSmoother, railScaleSmoother;
    /** The colour row as a continuous position, so that a colour change glides instead of stepping. */
    juce::SmoothedValue<double> colourSmoother;
    std::vector<double> colourPositionPerSample;
    int railGenerationSeen = 0;
    SaturationState saturationState;
    VoiceFilterState voiceFilter;
    std::vector<float> drivePerSample;
    std::unique_ptr<SaturationOversampler> oversampler;
    int preparedBlockSize = 0;
    juce::AudioBuffer<float> dryInputBuffer, soloBuffer, osDryBuffer;
    std::array<DelayRing, 2> osDryDelays;
    int dryChannelCount = 1;

    // Layout crossfade.
    int lastStereoMode = -1;
    int previousStereoMode = -1;
    int layoutFadeRemaining = 0;
    int layoutFadeLength = 1;
    MixRouting routingInForce, copyRouting;

    // Lookahead hand-over: fade out, switch the delays, fade back in.
    int activeLookahead = 0, activeDetectorDelay = 0;
    int pendingLookahead = 0, pendingDetectorDelay = 0;
    int lookaheadFadeState = 0; // 0 idle, 1 fading out, 2 fading in
    float lookaheadFadeGain = 1.0f;
    bool lookaheadFadedOut = false;
    int lookaheadFadeHold = 0; // samples of cleared delay line still on their way to the output
    float fadeStep = 1.0f;

    // Saturation switch-in and switch-out.
    float saturationRamp = 1.0f;
    bool saturationWasBypassed = true;
    int saturationHold = 0;

    // Bypass: the dry input delayed by the reported latency.
    juce::AudioBuffer<float> bypassDryRing;
    int bypassWriteIndex = 0;
    float bypassRamp = 0.0f;
    float bypassRampStep = 1.0f;
    int bypassDelay = 0;
    std::atomic<int> bypassDelayTarget{0};
    bool bypassDelayInitialised = false;
    std::unique_ptr<ZolvanVST3Extensions> vst3Extensions;
    juce::CriticalSection presetNameLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZolvanProcessor)
};
} // namespace zolvan
