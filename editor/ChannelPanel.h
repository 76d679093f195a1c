#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace zolvan
{
class ZolvanEditor;
class OstrellVU;
class ShadowedKnob;
class ReleaseKnob;
class ZolvanPushButton;
class GrLimitLamp;
class DeqActivityLamp;
class DeqOrderSwitch;
class ModeButton;
class KebabButton;
class PowerToggle;

/** The 37 widgets of one channel set: needle meter, eighteen knobs, four lamps,
   five unit buttons and eight option buttons with the dynamic-EQ order switch.
   The panel owns them; each is also a child of the editor's `content`. Members
   are declared in the order the widgets are deleted in reverse. */
struct ChannelPanel
{
    ChannelPanel();
    ~ChannelPanel();
    ChannelPanel (ChannelPanel&&) noexcept;
    ChannelPanel& operator= (ChannelPanel&&) noexcept;

    std::unique_ptr<OstrellVU> vuMeter;
    std::unique_ptr<ShadowedKnob> scHpfKnob;
    std::array<std::unique_ptr<ZolvanPushButton>, 5> unitButtons;
    std::unique_ptr<ZolvanPushButton> railButton;
    std::unique_ptr<ZolvanPushButton> voiceButton;
    std::unique_ptr<ShadowedKnob> inputKnob;
    std::unique_ptr<ShadowedKnob> makeupKnob;
    std::unique_ptr<ShadowedKnob> ratioKnob;
    std::unique_ptr<ShadowedKnob> attackKnob;
    std::unique_ptr<ShadowedKnob> mixKnob;
    std::unique_ptr<ShadowedKnob> thresholdKnob;
    std::unique_ptr<ShadowedKnob> grLimitKnob;
    std::unique_ptr<ShadowedKnob> driveKnob;
    std::unique_ptr<ReleaseKnob> releaseKnob;
    std::unique_ptr<GrLimitLamp> grLimitLamp;
    std::array<std::unique_ptr<DeqActivityLamp>, 3> deqLamps;
    std::array<std::unique_ptr<ShadowedKnob>, 3> deqAmountKnobs;
    std::unique_ptr<ShadowedKnob> colourKnob;
    std::unique_ptr<ShadowedKnob> transientKnob;
    std::array<std::unique_ptr<ShadowedKnob>, 3> toneKnobs;
    std::unique_ptr<ZolvanPushButton> shelfButton;
    std::unique_ptr<DeqOrderSwitch> deqOrderSwitch;
    std::unique_ptr<ZolvanPushButton> lowThdButton;
    std::unique_ptr<ZolvanPushButton> detTapButton;
    std::unique_ptr<ZolvanPushButton> extScCompButton;
    std::unique_ptr<ZolvanPushButton> extScDeqButton;
    std::unique_ptr<ZolvanPushButton> detModeButton;

    /** The buttons that read their state when they paint, in the order the tick visits them. */
    static constexpr int numStatefulButtons = 13;
    std::array<ZolvanPushButton*, numStatefulButtons> getStatefulButtons() const;

    /** Every widget that exists, in member order. */
    std::vector<juce::Component*> getWidgets() const;
};

/** Creates, configures and adds to the editor's `content` every widget of one
   panel, bound to the ids with `suffix` appended (the six shared globals
   without it). */
ChannelPanel buildChannelPanel (ZolvanEditor& editor, const juce::String& suffix, int panelIndex);

/** Places a panel whose left edge is `x`; panel B (index 1) is the mirror image
   of panel A. Stores the panel's legend and frame rectangles in the editor. */
void layoutChannelPanel (ZolvanEditor& editor, ChannelPanel& panel, int x, int panelIndex);

/** Shows or hides every widget of a panel. */
void setPanelVisible (ChannelPanel& panel, bool visible);

/** One of the two trim knobs of the right column, bound to a global id. */
std::unique_ptr<ShadowedKnob> makeTrimKnob (ZolvanEditor& editor, const juce::String& id, const juce::String& caption);

/** The editor a safe pointer held by a late callback still refers to, or null.
 */
ZolvanEditor* getEditorFromCallback (const juce::Component::SafePointer<juce::Component>& pointer);
} // namespace zolvan
