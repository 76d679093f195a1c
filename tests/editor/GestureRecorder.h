#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace zolvan::test
{
/** Records, in order, what the host would see of some parameters: gesture starts
    and ends and each notified value rounded to a whole plain value (choices and flags). */
class GestureRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureRecorder (std::initializer_list<juce::RangedAudioParameter*> parameters) :
        watched (parameters)
    {
        for (auto* p : watched)
            p->addListener (this);
    }

    ~GestureRecorder() override
    {
        for (auto* p : watched)
            p->removeListener (this);
    }

    juce::StringArray events;

private:
    juce::RangedAudioParameter* find (int index) const
    {
        for (auto* p : watched)
            if (p->getParameterIndex() == index)
                return p;
        return nullptr;
    }

    void parameterValueChanged (int index, float newValue) override
    {
        if (auto* p = find (index))
            events.add (p->getParameterID() + "=" + juce::String (juce::roundToInt (p->convertFrom0to1 (newValue))));
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        if (auto* p = find (index))
            events.add ((starting ? "begin " : "end ") + p->getParameterID());
    }

    std::vector<juce::RangedAudioParameter*> watched;
};
} // namespace zolvan::test
