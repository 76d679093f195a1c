#include "ZolvanEditor.h"

#include "../processor/ZolvanProcessor.h"

namespace zolvan
{
ZolvanEditor::ZolvanEditor (ZolvanProcessor& p) :
    juce::GenericAudioProcessorEditor (p)
{
}
} // namespace zolvan
