#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace zolvan
{
class ZolvanProcessor;

/** One entry of the preset list: a factory preset by index, or a user preset file. */
struct PresetEntry
{
    juce::String name;
    juce::String category;
    bool isUser = false;
    int factoryIndex = -1;
    juce::File file;
};

/** The presets the window offers (factory presets, then the user's files), the current
    selection, the preset menu and its commands. Message thread only; owned by the editor. */
class PresetManager
{
public:
    /** Menu item ids of the commands; preset items count up from 1. */
    enum CommandId
    {
        saveCommand = 9001,
        saveAsCommand = 9002,
        renameCommand = 9003,
        deleteCommand = 9004,
        resetToInitCommand = 9005
    };

    PresetManager (juce::AudioProcessorValueTreeState& apvts, ZolvanProcessor& processor);
    ~PresetManager();

    /** Called with the current name after every load, reset, save, rename and delete. */
    std::function<void (const juce::String&)> onPresetNameChanged;
    std::function<void()> onSaveAsRequested;
    std::function<void()> onRenameRequested;
    std::function<void()> onDeleteRequested;
    /** Receives a user preset's checked tree; when empty, the processor's own loader runs. */
    std::function<void (juce::ValueTree&)> onStateLoaded;

    /** Opens the stream a preset is written through; empty: a file stream. Tests hand
        in a failing one. */
    std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)> openPresetStream;

    /** Re-reads the factory list and the preset folder and finds the current entry again. */
    void refreshPresetList();

    /** Refreshes the list and builds the preset menu (category submenus, "User", the
        commands), recording which item id stands for which entry. */
    juce::PopupMenu buildPresetMenu (juce::LookAndFeel* lookAndFeel = nullptr);

    /** Builds the menu and shows it asynchronously next to `target`. */
    void showPresetMenu (juce::Component& target, juce::LookAndFeel* lookAndFeel);

    /** The menu's result handler: it does nothing once this manager is gone. */
    std::function<void (int)> makeMenuResultCallback();

    void handlePresetMenuResult (int itemId);

    /** Loads the entry at `index`; false when nothing was loaded. An index outside the
        list, or a user file that cannot be read or is refused, changes nothing, not even
        the selection. */
    bool loadPreset (int index);

    /** Every parameter but the four kept out of presets back to its default. */
    void resetPresetParameters();

    /** "Reset to Init": the defaults, the name "Init". */
    void resetToInit();

    bool isCurrentPresetUser() const;

    /** Writes the current name into the state and tells the owner. */
    void storePresetNameInState();

    /** Saves the current parameters as a user preset of that name and selects it.
        False (and a log line) when nothing could be saved; the selection then stays. */
    bool savePreset (const juce::String& name);

    /** "Save" on the current user preset: overwrites that entry's own file. */
    bool saveCurrentPreset();

    /** Renames the current user preset's file; false when nothing was renamed. */
    bool renamePreset (const juce::String& newName);

    /** Deletes the current user preset's file; false when it is still there. */
    bool deletePreset();

    /** Makes the preset of that file the current one. */
    void selectPresetFile (const juce::File& file);

    /** The file a preset of that name is saved to, or the empty File when the name has
        nothing legal left or there is no preset folder. */
    juce::File getPresetFile (const juce::String& name) const;

    /** Where the user presets live; the empty File when there is no application-data folder. */
    juce::File getPresetFolder() const;

    const std::vector<PresetEntry>& getPresets() const noexcept { return presets; }
    int getCurrentIndex() const noexcept { return currentIndex; }
    const juce::String& getCurrentName() const noexcept { return currentName; }

private:
    juce::String getProductName() const;
    const PresetEntry* getCurrentEntry() const;
    void refreshPreferring (const PresetEntry* preferred);
    bool applyUserPresetFile (const PresetEntry& entry);
    bool writeCurrentStateTo (const juce::File& file);

    juce::AudioProcessorValueTreeState& apvts;
    ZolvanProcessor& processor;
    std::vector<PresetEntry> presets;
    std::map<int, int> menuIdToIndex;
    int currentIndex = 0;
    juce::String currentName{"Init"};

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
} // namespace zolvan
