#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace zolvan
{
/** The processor's VST3 client extensions: answers a host's query for the
    gain-reduction interface on the edit controller with a new reporter. */
class ZolvanVST3Extensions : public juce::VST3ClientExtensions
{
public:
    explicit ZolvanVST3Extensions (std::shared_ptr<std::atomic<float>> gainReduction);

    int32_t queryIEditController (const Steinberg::TUID iid, void** obj) override;

private:
    std::shared_ptr<std::atomic<float>> gainReduction;
};
} // namespace zolvan
