#include "PresetBar.h"

#include "PresetManager.h"

#include "../controls/Palette.h"

namespace zolvan
{
namespace
{
    // The bar's layout in window units: "<" 22 wide, a 4-unit gap, the name 170 wide,
    // a gap, ">" 22 wide; all 22 high. The owner may scale the whole bar.
    constexpr float arrowWidth = 22.0f, gap = 4.0f, nameWidth = 170.0f;
    constexpr float designWidth = arrowWidth + gap + nameWidth + gap + arrowWidth;
} // namespace

PresetBar::PresetBar (PresetManager& manager) :
    presetManager (manager)
{
    for (auto* button : {&previousPresetButton, &presetNameButton, &nextPresetButton})
    {
        button->setColour (juce::TextButton::buttonColourId, Palette::buttonBackground);
        button->setColour (juce::TextButton::buttonOnColourId, Palette::buttonBackground);
        button->setColour (juce::TextButton::textColourOffId, Palette::text);
        button->setColour (juce::TextButton::textColourOnId, Palette::text);
        addAndMakeVisible (button);
    }

    presetNameButton.setButtonText (presetManager.getCurrentName());

    previousPresetButton.onClick = [this]
    { selectPreviousPreset(); };
    nextPresetButton.onClick = [this]
    { selectNextPreset(); };
    presetNameButton.onClick = [this]
    { presetManager.showPresetMenu (presetNameButton, &getLookAndFeel()); };

    presetManager.onPresetNameChanged = [this] (const juce::String& name)
    { showPresetName (name); };
    presetManager.onSaveAsRequested = [this]
    { showSavePresetDialog(); };
    presetManager.onRenameRequested = [this]
    { showRenamePresetDialog(); };
    presetManager.onDeleteRequested = [this]
    { showDeletePresetDialog(); };
}

PresetBar::~PresetBar()
{
    presetManager.onPresetNameChanged = nullptr;
    presetManager.onSaveAsRequested = nullptr;
    presetManager.onRenameRequested = nullptr;
    presetManager.onDeleteRequested = nullptr;
    closePresetDialog();
}

void PresetBar::resized()
{
    const auto scale = (float) getWidth() / designWidth;
    const auto h = getHeight();
    const auto at = [scale] (float x)
    { return juce::roundToInt (x * scale); };

    previousPresetButton.setBounds (0, 0, at (arrowWidth), h);
    presetNameButton.setBounds (at (arrowWidth + gap), 0, at (arrowWidth + gap + nameWidth) - at (arrowWidth + gap), h);
    nextPresetButton.setBounds (at (designWidth - arrowWidth), 0, getWidth() - at (designWidth - arrowWidth), h);
}

void PresetBar::showPresetName (const juce::String& name)
{
    presetNameButton.setButtonText (name.isEmpty() ? juce::String ("(no preset)") : name);
}

void PresetBar::selectPreviousPreset() { stepPreset (-1); }
void PresetBar::selectNextPreset() { stepPreset (1); }

void PresetBar::stepPreset (int direction)
{
    const auto n = (int) presetManager.getPresets().size();
    if (n == 0)
        return;

    // A refused user file keeps the selection where it was (so "Save" cannot write over
    // it); retrying it on every press would leave the user stuck there. So the walk goes
    // on past each refusal, once round the list at most: from a selection every other
    // entry, never the current one again; from none, every entry. When nothing loads,
    // the selection stays.
    const auto current = presetManager.getCurrentIndex();
    const auto start = current >= 0 ? current : (direction > 0 ? -1 : n);
    const auto candidates = current >= 0 ? n - 1 : n;
    for (int step = 1; step <= candidates; ++step)
        if (presetManager.loadPreset (((start + direction * step) % n + n) % n))
            return;
}

void PresetBar::showSavePresetDialog() { showPresetDialog (DialogKind::save); }
void PresetBar::showRenamePresetDialog() { showPresetDialog (DialogKind::rename); }
void PresetBar::showDeletePresetDialog() { showPresetDialog (DialogKind::remove); }

void PresetBar::showPresetDialog (DialogKind kind)
{
    struct Text
    {
        const char* title;
        juce::String message;
        const char* confirm;
    };
    const auto& name = presetManager.getCurrentName();
    const auto text = kind == DialogKind::save     ? Text{"Save Preset", "Enter a name:", "Save"}
                      : kind == DialogKind::rename ? Text{"Rename Preset", "New name:", "Rename"}
                                                   : Text{"Delete Preset", "Delete \"" + name + "\"?", "Delete"};
    const auto icon = kind == DialogKind::remove ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::NoIcon;

    auto* owner = getTopLevelComponent();
    presetDialog = std::make_unique<juce::AlertWindow> (text.title, text.message, icon, owner);
    if (&presetDialog->getLookAndFeel() != &getLookAndFeel())
        presetDialog->setLookAndFeel (&getLookAndFeel());

    if (kind != DialogKind::remove)
        presetDialog->addTextEditor ("name", name, "Name:", false);

    presetDialog->addButton (text.confirm, 1, juce::KeyPress (juce::KeyPress::returnKey));
    presetDialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    const auto handler = kind == DialogKind::save     ? &PresetBar::onSavePresetDialogClosed
                         : kind == DialogKind::rename ? &PresetBar::onRenamePresetDialogClosed
                                                      : &PresetBar::onDeletePresetDialogClosed;
    presetDialog->enterModalState (true, juce::ModalCallbackFunction::create (handler, juce::Component::SafePointer<PresetBar> (this)), false);
}

juce::String PresetBar::getDialogName() const
{
    return presetDialog != nullptr ? presetDialog->getTextEditorContents ("name") : juce::String();
}

void PresetBar::onSavePresetDialogClosed (int result, juce::Component::SafePointer<PresetBar> bar)
{
    if (bar != nullptr)
        bar->applySaveDialogResult (result, bar->getDialogName());
}

void PresetBar::onRenamePresetDialogClosed (int result, juce::Component::SafePointer<PresetBar> bar)
{
    if (bar != nullptr)
        bar->applyRenameDialogResult (result, bar->getDialogName());
}

void PresetBar::onDeletePresetDialogClosed (int result, juce::Component::SafePointer<PresetBar> bar)
{
    if (bar != nullptr)
        bar->applyDeleteDialogResult (result);
}

void PresetBar::applySaveDialogResult (int result, const juce::String& name)
{
    if (result == 1)
        presetManager.savePreset (name);
    closePresetDialog();
}

void PresetBar::applyRenameDialogResult (int result, const juce::String& name)
{
    if (result == 1)
        presetManager.renamePreset (name);
    closePresetDialog();
}

void PresetBar::applyDeleteDialogResult (int result)
{
    if (result == 1)
        presetManager.deletePreset();
    closePresetDialog();
}

void PresetBar::closePresetDialog()
{
    if (presetDialog == nullptr)
        return;
    presetDialog->setLookAndFeel (nullptr);
    presetDialog.reset();
}
} // namespace zolvan
