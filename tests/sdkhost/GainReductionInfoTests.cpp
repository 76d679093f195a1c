// The built bundle loaded with the VST3 SDK's own hosting code, the way a host
// that knows the gain-reduction extension would talk to it.
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pslextensions/ipslgainreduction.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "public.sdk/source/vst/hosting/module.h"
#include "public.sdk/source/vst/hosting/parameterchanges.h"
#include "public.sdk/source/vst/hosting/plugprovider.h"
#include "public.sdk/source/vst/hosting/processdata.h"
#include "public.sdk/source/vst/utility/stringconvert.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Steinberg;

namespace
{
struct LoadedPlugin
{
    VST3::Hosting::Module::Ptr module;
    IPtr<Vst::PlugProvider> provider;
    IPtr<Vst::IComponent> component;
    IPtr<Vst::IEditController> controller;
};

Vst::HostApplication& hostApplication()
{
    static Vst::HostApplication host;
    return host;
}

LoadedPlugin load()
{
    LoadedPlugin p;
    std::string error;
    p.module = VST3::Hosting::Module::create (ZOLVAN_BUNDLE, error);
    EXPECT_TRUE (p.module != nullptr) << error;
    if (p.module == nullptr)
        return p;

    Vst::PluginContextFactory::instance().setPluginContext (&hostApplication());
    for (const auto& info : p.module->getFactory().classInfos())
    {
        if (info.category() != kVstAudioEffectClass)
            continue;
        p.provider = owned (new Vst::PlugProvider (p.module->getFactory(), info, true));
        EXPECT_TRUE (p.provider->initialize());
        p.component = p.provider->getComponentPtr();
        p.controller = p.provider->getControllerPtr();
    }
    return p;
}

/** The framework's String::hashCode, which its VST3 client uses for parameter numbers. */
uint32 frameworkHash (const char* text)
{
    uint32 result = 0;
    for (auto* t = reinterpret_cast<const unsigned char*> (text); *t != 0; ++t)
        result = 31u * result + *t;
    return result;
}

Vst::ParamID compGrMeterId()
{
    // The framework's client numbers parameters by a 31-bit hash of their ID.
    return (Vst::ParamID) (frameworkHash ("compGrMeter") & 0x7fffffffu);
}

} // namespace

TEST (Vst3SdkHost, gainReductionInfoOnTheEditControllerOnly)
{
    auto plugin = load();
    ASSERT_TRUE (plugin.component != nullptr && plugin.controller != nullptr);

    void* obj = nullptr;
    EXPECT_NE (plugin.component->queryInterface (Presonus::IGainReductionInfo_iid, &obj), kResultOk);

    Presonus::IGainReductionInfo* reporter = nullptr;
    ASSERT_EQ (plugin.controller->queryInterface (Presonus::IGainReductionInfo_iid, reinterpret_cast<void**> (&reporter)), kResultOk);
    ASSERT_NE (reporter, nullptr);
    const auto before = reporter->getGainReductionValueInDb();
    EXPECT_EQ (before, 0.0);
    EXPECT_TRUE (std::signbit (before));

    // The meter parameter is read-only for the host.
    bool foundMeter = false;
    for (int32 i = 0; i < plugin.controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        plugin.controller->getParameterInfo (i, info);
        if (info.id == compGrMeterId())
        {
            foundMeter = true;
            EXPECT_NE (info.flags & Vst::ParameterInfo::kIsReadOnly, 0);
            EXPECT_EQ (info.flags & Vst::ParameterInfo::kCanAutomate, 0);
        }
    }
    EXPECT_TRUE (foundMeter);

    // Process a loud tone: the reporter reads the negated gain reduction, and
    // the meter parameter moves with it in the block's output changes.
    FUnknownPtr<Vst::IAudioProcessor> processor (plugin.component);
    ASSERT_TRUE (processor);
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 512, 48000.0};
    ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
    plugin.component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    plugin.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    ASSERT_EQ (plugin.component->setActive (true), kResultOk);
    processor->setProcessing (true);

    Vst::HostProcessData data;
    ASSERT_TRUE (data.prepare (*plugin.component, 512, Vst::kSample32));
    Vst::ParameterChanges outputChanges (200);
    data.outputParameterChanges = &outputChanges;
    data.numSamples = 512;

    double meterValue = 0.0;
    for (int block = 0; block < 50; ++block)
    {
        for (int32 c = 0; c < data.inputs[0].numChannels; ++c)
            for (int32 i = 0; i < 512; ++i)
                data.inputs[0].channelBuffers32[c][i] = 0.9f * (float) std::sin (0.06 * (block * 512 + i));
        outputChanges.clearQueue();
        ASSERT_EQ (processor->process (data), kResultOk);
        for (int32 k = 0; k < outputChanges.getParameterCount(); ++k)
        {
            auto* queue = outputChanges.getParameterData (k);
            int32 offset = 0;
            if (queue->getParameterId() == compGrMeterId() && queue->getPointCount() > 0)
                queue->getPoint (queue->getPointCount() - 1, offset, meterValue);
        }
    }
    float outputPeak = 0.0f;
    for (int32 i = 0; i < 512; ++i)
        outputPeak = std::max (outputPeak, std::abs (data.outputs[0].channelBuffers32[0][i]));
    EXPECT_GT (outputPeak, 0.01f) << "no audio came through";
    const auto after = reporter->getGainReductionValueInDb();
    EXPECT_LT (after, -3.0);
    EXPECT_NEAR (meterValue * 40.0, -after, 0.5);

    processor->setProcessing (false);
    plugin.component->setActive (false);
    data.unprepare();

    // A reporter the host still holds keeps answering after the plug-in is gone.
    plugin.component = nullptr;
    plugin.controller = nullptr;
    plugin.provider = nullptr;
    EXPECT_DOUBLE_EQ (reporter->getGainReductionValueInDb(), after);
    EXPECT_EQ (reporter->release(), 0u);
}
