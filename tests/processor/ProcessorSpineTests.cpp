#include "support/ProcessorFixture.h"

using namespace zolvan;
using namespace zolvan::test;

TEST (ProcessorSpine, acceptsEqualMonoOrStereoMainWithAnySupportedSideChain)
{
    ZolvanProcessor p;
    using CS = juce::AudioChannelSet;
    struct Case
    {
        CS in, out, side;
        bool accepted;
    };
    const Case cases[]{
        {CS::mono(), CS::stereo(), CS::disabled(), false},
        {CS::stereo(), CS::mono(), CS::disabled(), false},
        {CS::mono(), CS::mono(), CS::disabled(), true},
        {CS::stereo(), CS::stereo(), CS::disabled(), true},
        {CS::stereo(), CS::stereo(), CS::mono(), true},
        {CS::stereo(), CS::stereo(), CS::stereo(), true},
        {CS::mono(), CS::mono(), CS::stereo(), true},
        {CS::stereo(), CS::stereo(), CS::create5point1(), false},
        {CS::create5point1(), CS::create5point1(), CS::disabled(), false},
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.inputBuses.add (c.side);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " / " << c.out.getDescription() << " / " << c.side.getDescription();
    }
}

TEST (ProcessorSpine, newProcessorPublishesItsInitialValues)
{
    ZolvanProcessor p;
    EXPECT_EQ (p.mainBusChannels.load(), 2);
    EXPECT_EQ (p.uiScale.load(), 100);
    EXPECT_EQ (p.stateGeneration.load(), 0);
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getName(), "Zolvan");
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_TRUE (p.getProgramName (0).isEmpty());
    EXPECT_NE (p.getVST3ClientExtensions(), nullptr);
    for (auto& m : p.channelMeters)
    {
        EXPECT_EQ (m.inputPeakDb.load(), -60.0f);
        EXPECT_EQ (m.outputRmsDb.load(), -60.0f);
        EXPECT_EQ (m.gainReductionDb.load(), 0.0f);
    }
    EXPECT_EQ (p.sharedGainReduction->load(), 0.0f);
}

TEST (ProcessorSpine, readChannelSettingsConvertsAndClampsTheSetIndex)
{
    ZolvanProcessor p;
    setPlain (p, "inputB", 6.0f);
    setPlain (p, "makeup", -6.0f);
    setPlain (p, "deqMfFreqB", 2000.0f);
    setPlain (p, "toneShapeB", 0.0f);

    ChannelSettings a, b;
    p.readChannelSettings (a, -3);
    p.readChannelSettings (b, 7);
    EXPECT_NEAR (b.inputGain, std::pow (10.0, 6.0 / 20.0), 1e-6);
    EXPECT_NEAR (a.makeupGain, std::pow (10.0, -6.0 / 20.0), 1e-6);
    EXPECT_DOUBLE_EQ (a.inputGain, 1.0);
    EXPECT_NEAR (b.deqBands[1].freqHz, 2000.0, 0.5);
    EXPECT_FALSE (b.toneFocus);
    EXPECT_TRUE (a.toneFocus);
    EXPECT_EQ (a.ratioIndex, 2);
    EXPECT_EQ (a.lowThd, 2);
    EXPECT_DOUBLE_EQ (a.thresholdDb, -10.0);

    // Raw values the tree itself never holds, as a damaged host might write them.
    p.apvts.getRawParameterValue ("ratio")->store (10.6f);
    p.apvts.getRawParameterValue ("scSource")->store (0.5f);
    p.apvts.getRawParameterValue ("releaseMode")->store (-4.0f);
    p.readChannelSettings (a, 0);
    EXPECT_EQ (a.ratioIndex, 10);
    EXPECT_FALSE (a.scSourceExternal);
    EXPECT_EQ (a.releaseMode, 0);
}

TEST (ProcessorSpine, stereoModeAndUnitReadRoundedAndClamped)
{
    ZolvanProcessor p;
    const std::pair<float, int> stereo[]{{3.49f, 3}, {-0.7f, 0}, {2.5f, 3}, {9.0f, 3}};
    for (const auto& [raw, expected] : stereo)
    {
        p.apvts.getRawParameterValue ("stereoMode")->store (raw);
        EXPECT_EQ (p.getStereoMode(), expected) << raw;
    }
    p.apvts.getRawParameterValue ("revision")->store (7.0f);
    EXPECT_EQ (p.getUnitIndex(), 4);
}
