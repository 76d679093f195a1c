#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zolvan
{
class PresetManager;

/** The header's preset bar: "<", the current preset's name (a click opens the preset
    menu) and ">", with the save, rename and delete dialogs. Its owner creates it on
    its `PresetManager`, places it and keeps the manager alive for as long as the bar;
    the bar takes over the manager's name and dialog callbacks. Message thread only. */
class PresetBar : public juce::Component
{
public:
    explicit PresetBar (PresetManager& manager);
    ~PresetBar() override;

    void resized() override;

    /** The name button's text: the name, or "(no preset)" when there is none. */
    void showPresetName (const juce::String& name);

    /** "<": the nearest entry before the current one that loads, wrapping; from no
        selection the last one that loads. Refused files on the way are stepped past. */
    void selectPreviousPreset();
    /** ">": the nearest entry after the current one that loads, wrapping; from no
        selection the first one that loads. Refused files on the way are stepped past. */
    void selectNextPreset();

    void showSavePresetDialog();
    void showRenamePresetDialog();
    void showDeletePresetDialog();

    /** What each dialog's button does (1 confirms, 0 cancels), applied without a dialog
        on screen; the dialog, if one is open, is closed afterwards. */
    void applySaveDialogResult (int result, const juce::String& name);
    void applyRenameDialogResult (int result, const juce::String& name);
    void applyDeleteDialogResult (int result);

    /** The dialogs' close handlers. They reach the bar only through the safe pointer, so a
        result that arrives after the window has closed does nothing. */
    static void onSavePresetDialogClosed (int result, juce::Component::SafePointer<PresetBar> bar);
    static void onRenamePresetDialogClosed (int result, juce::Component::SafePointer<PresetBar> bar);
    static void onDeletePresetDialogClosed (int result, juce::Component::SafePointer<PresetBar> bar);

    juce::TextButton& getPresetNameButton() noexcept { return presetNameButton; }
    juce::TextButton& getPreviousPresetButton() noexcept { return previousPresetButton; }
    juce::TextButton& getNextPresetButton() noexcept { return nextPresetButton; }
    juce::AlertWindow* getPresetDialog() const noexcept { return presetDialog.get(); }

private:
    enum class DialogKind
    {
        save,
        rename,
        remove
    };

    void stepPreset (int direction);
    void showPresetDialog (DialogKind kind);
    void closePresetDialog();
    juce::String getDialogName() const;

    PresetManager& presetManager;
    juce::TextButton previousPresetButton{"<"};
    juce::TextButton presetNameButton{"Init"};
    juce::TextButton nextPresetButton{">"};
    std::unique_ptr<juce::AlertWindow> presetDialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
} // namespace zolvan
