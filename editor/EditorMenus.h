#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zolvan
{
class ZolvanProcessor;

/** The options menu of the header's three-dot button, its ticks read from the
    parameters as they stand now. Every menu and submenu gets `lookAndFeel`. */
juce::PopupMenu buildOptionsMenu (ZolvanProcessor& processor, juce::LookAndFeel* lookAndFeel);

/** What an options-menu result asks of the window besides the parameter writes. */
enum class OptionsMenuOutcome
{
    none,
    uiScaleChanged
};

/** Applies an options-menu result: the parameter writes (no gestures) or the new UI
    scale in the processor. 0 (dismissed) and the disabled lines do nothing. */
OptionsMenuOutcome applyOptionsMenuResult (ZolvanProcessor& processor, int itemId);

/** The stereo-mode menu: items 1 to 4, the mode in force ticked. */
juce::PopupMenu buildStereoModeMenu (ZolvanProcessor& processor, juce::LookAndFeel* lookAndFeel);

/** Writes a choice index to `id` and to its set-B twin. */
void setChoiceOnBothSets (ZolvanProcessor& processor, const juce::String& id, float index);
} // namespace zolvan
