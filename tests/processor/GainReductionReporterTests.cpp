#include "support/ProcessorFixture.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wzero-as-null-pointer-constant", "-Wsign-conversion", "-Wnon-virtual-dtor", "-Wunused-parameter", "-Wpedantic")
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/base/funknown.h>
#include <juce_audio_processors/format_types/pslextensions/ipslgainreduction.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cmath>

using namespace zolvan;
using namespace zolvan::test;

namespace
{
Presonus::IGainReductionInfo* queryReporter (ZolvanProcessor& p)
{
    void* obj = nullptr;
    const auto result = p.getVST3ClientExtensions()->queryIEditController (Presonus::IGainReductionInfo_iid, &obj);
    EXPECT_EQ (result, Steinberg::kResultOk);
    return static_cast<Presonus::IGainReductionInfo*> (obj);
}
} // namespace

TEST (GainReductionReporter, answersOnlyItsOwnInterface)
{
    ZolvanProcessor p;
    void* obj = &p;
    EXPECT_EQ (p.getVST3ClientExtensions()->queryIEditController (Steinberg::FUnknown_iid, &obj), Steinberg::kNoInterface);
    EXPECT_EQ (obj, nullptr);
    EXPECT_EQ (p.getVST3ClientExtensions()->queryIAudioProcessor (Presonus::IGainReductionInfo_iid, &obj), Steinberg::kNoInterface);

    auto* reporter = queryReporter (p);
    ASSERT_NE (reporter, nullptr);
    const auto before = reporter->getGainReductionValueInDb();
    EXPECT_EQ (before, 0.0);
    EXPECT_TRUE (std::signbit (before)); // the negation of the initial 0

    void* unknown = nullptr;
    EXPECT_EQ (reporter->queryInterface (Steinberg::FUnknown_iid, &unknown), Steinberg::kResultOk);
    EXPECT_EQ (unknown, static_cast<Steinberg::FUnknown*> (reporter));
    EXPECT_EQ (reporter->release(), 1u);
    EXPECT_EQ (reporter->release(), 0u);
}

TEST (GainReductionReporter, outlivesItsProcessorWithTheLastValue)
{
    auto p = std::make_unique<ZolvanProcessor>();
    auto* reporter = queryReporter (*p);
    ASSERT_NE (reporter, nullptr);
    p->sharedGainReduction->store (6.5f);
    EXPECT_DOUBLE_EQ (reporter->getGainReductionValueInDb(), -6.5);
    p.reset();
    EXPECT_DOUBLE_EQ (reporter->getGainReductionValueInDb(), -6.5);
    reporter->release();
}
