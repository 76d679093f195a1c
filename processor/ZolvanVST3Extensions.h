#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace zolvan
{
/** The processor's VST3 client extensions: answers the host's gain-reduction query on the edit controller. */
class ZolvanVST3Extensions : public juce::VST3ClientExtensions
{
public:
    explicit ZolvanVST3Extensions (std::shared_ptr<std::atomic<float>> gainReduction);

private:
    std::shared_ptr<std::atomic<float>> gainReduction;
};
} // namespace zolvan
