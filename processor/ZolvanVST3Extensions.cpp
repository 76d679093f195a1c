/*
 * Answers a VST3 host's request for the gain-reduction info interface on the edit controller.
 * queryIEditController checks the interface ID and hands out a newly allocated reporter whose
 * reference count starts at one. Each reporter keeps its own share of the atomic gain-reduction
 * value, so the host can read it for as long as it holds the reporter. The reporter deletes itself
 * when its last reference is released.
 */
#include "ZolvanVST3Extensions.h"

// The interface declaration comes with the framework's VST3 support; it may
// be included in one translation unit only, since it defines its ID there.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wzero-as-null-pointer-constant", "-Wsign-conversion", "-Wnon-virtual-dtor", "-Wunused-parameter", "-Wpedantic")
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/base/funknown.h>
#include <juce_audio_processors/format_types/pslextensions/ipslgainreduction.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace zolvan
{
namespace
{
    /** Handed to the host per successful query; shares the gain-reduction value,
        so it keeps answering even after the processor is gone. */
    class GainReductionReporter final : public Presonus::IGainReductionInfo
    {
    public:
        explicit GainReductionReporter (std::shared_ptr<std::atomic<float>> value) :
            gainReduction (std::move (value))
        {
        }

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override
        {
            // Answers for the base interface as well as the gain-reduction one, so a host can
            // re-query from either, and every success takes a reference the caller must release.
            if (Steinberg::FUnknownPrivate::iidEqual (queried, Steinberg::FUnknown_iid) || Steinberg::FUnknownPrivate::iidEqual (queried, Presonus::IGainReductionInfo_iid))
            {
                addRef();
                *obj = this;
                return Steinberg::kResultOk;
            }
            *obj = nullptr;
            return Steinberg::kNoInterface;
        }

        Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++referenceCount; }

        Steinberg::uint32 PLUGIN_API release() override
        {
            // Decrements and reads in one atomic step, so only the release that reaches zero
            // deletes the reporter.
            const auto remaining = --referenceCount;
            if (remaining == 0)
                delete this;
            return (Steinberg::uint32) remaining;
        }

        double PLUGIN_API getGainReductionValueInDb() override
        {
            // The stored value is negated, so a stored 6 is reported as -6.0 dB; with no shared
            // value it reports 0.
            return gainReduction != nullptr ? -(double) gainReduction->load() : 0.0;
        }

    private:
        // Private, so a reporter can only be destroyed through release.
        ~GainReductionReporter() = default;

        // Starts at one: the reference handed out by queryIEditController belongs to the host.
        std::atomic<Steinberg::int32> referenceCount{1};
        std::shared_ptr<std::atomic<float>> gainReduction;
    };
} // namespace

ZolvanVST3Extensions::ZolvanVST3Extensions (std::shared_ptr<std::atomic<float>> value) :
    gainReduction (std::move (value))
{
}

int32_t ZolvanVST3Extensions::queryIEditController (const Steinberg::TUID iid, void** obj)
{
    // A null or different ID is refused and clears obj when it can be written; on a match no
    // addRef is needed, because the new reporter's count already covers the caller.
    if (iid == nullptr || ! Steinberg::FUnknownPrivate::iidEqual (iid, Presonus::IGainReductionInfo_iid))
    {
        if (obj != nullptr)
            *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    *obj = static_cast<Presonus::IGainReductionInfo*> (new GainReductionReporter (gainReduction));
    return Steinberg::kResultOk;
}
} // namespace zolvan
