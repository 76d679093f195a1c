#include "PresetManager.h"

#include "../processor/StateBlob.h"
#include "../processor/ZolvanProcessor.h"
#include "FactoryPresets.h"
#include "PresetFiles.h"

#include <algorithm>
#include <optional>

namespace zolvan
{
namespace
{
    const juce::String userCategory{"User"};

    void log (const juce::String& message) { juce::Logger::writeToLog ("PresetManager: " + message); }

    bool isSameEntry (const PresetEntry& a, const PresetEntry& b)
    {
        return a.isUser == b.isUser && a.factoryIndex == b.factoryIndex && a.file == b.file;
    }
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state, ZolvanProcessor& owner) :
    apvts (state),
    processor (owner)
{
    if (const auto stored = processor.getPresetName(); stored.isNotEmpty())
        currentName = stored;
    refreshPresetList();
}

PresetManager::~PresetManager()
{
    // A menu result that arrives after this must find nothing to call.
    masterReference.clear();
}

juce::String PresetManager::getProductName() const { return processor.getName().trim(); }

const PresetEntry* PresetManager::getCurrentEntry() const
{
    if (currentIndex < 0 || currentIndex >= (int) presets.size())
        return nullptr;
    return &presets[(size_t) currentIndex];
}

void PresetManager::refreshPresetList()
{
    std::optional<PresetEntry> current;
    if (const auto* entry = getCurrentEntry())
        current = *entry;
    refreshPreferring (current ? &*current : nullptr);
}

void PresetManager::refreshPreferring (const PresetEntry* preferred)
{
    presets.clear();

    const auto factory = buildFactoryPresets();
    for (size_t i = 0; i < factory.size(); ++i)
        presets.push_back ({factory[i].name, factory[i].category, false, (int) i, {}});

    for (const auto& file : findPresetFiles (getPresetFolder()))
        presets.push_back ({presetNameFromFile (file), userCategory, true, -1, file});

    currentIndex = -1;

    // The entry that was current stays current while it still carries the name, so a
    // user preset that shares a factory preset's name can still be saved, renamed and deleted.
    if (preferred != nullptr && preferred->name == currentName)
        for (size_t i = 0; i < presets.size(); ++i)
            if (isSameEntry (presets[i], *preferred) && presets[i].name == currentName)
            {
                currentIndex = (int) i;
                return;
            }

    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == currentName)
        {
            currentIndex = (int) i;
            return;
        }
}

juce::PopupMenu PresetManager::buildPresetMenu (juce::LookAndFeel* lookAndFeel)
{
    refreshPresetList();

    juce::PopupMenu menu;
    if (lookAndFeel != nullptr)
        menu.setLookAndFeel (lookAndFeel);

    juce::StringArray categories;
    for (const auto& entry : presets)
        if (! entry.isUser)
            categories.addIfNotAlreadyThere (entry.category);

    const auto hasUserEntries = std::any_of (presets.begin(), presets.end(), [] (const PresetEntry& e)
                                             { return e.isUser; });
    if (hasUserEntries)
        categories.add (userCategory);

    menuIdToIndex.clear();
    int nextId = 1;
    for (const auto& category : categories)
    {
        const auto wantsUser = category == userCategory && hasUserEntries;
        juce::PopupMenu submenu;
        if (lookAndFeel != nullptr)
            submenu.setLookAndFeel (lookAndFeel);

        for (size_t i = 0; i < presets.size(); ++i)
        {
            const auto& entry = presets[i];
            if (entry.isUser != wantsUser || (! wantsUser && entry.category != category))
                continue;
            submenu.addItem (nextId, entry.name, true, (int) i == currentIndex);
            menuIdToIndex[nextId++] = (int) i;
        }
        menu.addSubMenu (category, submenu, true);
    }

    const auto user = isCurrentPresetUser();
    menu.addSeparator();
    menu.addItem (saveCommand, "Save", user);
    menu.addItem (saveAsCommand, "Save As...", true);
    menu.addItem (renameCommand, "Rename...", user);
    menu.addItem (deleteCommand, "Delete", user);
    menu.addSeparator();
    menu.addItem (resetToInitCommand, "Reset to Init", true);
    return menu;
}

void PresetManager::showPresetMenu (juce::Component& target, juce::LookAndFeel* lookAndFeel)
{
    buildPresetMenu (lookAndFeel).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target), makeMenuResultCallback());
}

std::function<void (int)> PresetManager::makeMenuResultCallback()
{
    return [manager = juce::WeakReference<PresetManager> (this)] (int itemId)
    {
        if (auto* m = manager.get())
            m->handlePresetMenuResult (itemId);
    };
}

void PresetManager::handlePresetMenuResult (int itemId)
{
    if (itemId < 1)
        return;

    switch (itemId)
    {
        case saveCommand:
            if (isCurrentPresetUser())
                saveCurrentPreset();
            else if (onSaveAsRequested)
                onSaveAsRequested();
            return;
        case saveAsCommand:
            if (onSaveAsRequested)
                onSaveAsRequested();
            return;
        case renameCommand:
            if (isCurrentPresetUser() && onRenameRequested)
                onRenameRequested();
            return;
        case deleteCommand:
            if (isCurrentPresetUser() && onDeleteRequested)
                onDeleteRequested();
            return;
        case resetToInitCommand:
            resetToInit();
            return;
        default:
            break;
    }

    if (const auto found = menuIdToIndex.find (itemId); found != menuIdToIndex.end())
        loadPreset (found->second);
}

bool PresetManager::loadPreset (int index)
{
    if (index < 0 || index >= (int) presets.size())
        return false;

    const auto entry = presets[(size_t) index];
    if (entry.isUser)
    {
        // A refused file is not a success: the selection and the stored name stay, so
        // that "Save" cannot write over the file that was just refused.
        if (! applyUserPresetFile (entry))
            return false;
    }
    else
    {
        resetPresetParameters();
        const auto factory = buildFactoryPresets();
        if (entry.factoryIndex >= 0 && entry.factoryIndex < (int) factory.size())
        {
            for (const auto& [id, value] : factory[(size_t) entry.factoryIndex].values)
                if (auto* parameter = apvts.getParameter (id))
                    parameter->setValueNotifyingHost (apvts.getParameterRange (id).convertTo0to1 (value));
        }
    }

    currentIndex = index;
    currentName = entry.name;
    storePresetNameInState();
    return true;
}

bool PresetManager::applyUserPresetFile (const PresetEntry& entry)
{
    const auto unsafe = [&entry]
    {
        log ("rejected \"" + entry.name + "\" -- Preset file rejected: malformed or unsafe content.");
        return false;
    };

    const auto empty = [&entry]
    {
        log ("\"" + entry.name + "\" is empty or unreadable");
        return false;
    };

    // The file kind and the size on disk are checked before anything is decoded, so that no more
    // than a byte past the limit is ever read. The decoded text meets the same 1 MiB limit again
    // in the scans below: UTF-16 can grow by half as UTF-8.
    const auto read = readPresetFileBytes (entry.file);
    switch (read.status)
    {
        case PresetFileBytes::Status::ok:
            break;
        case PresetFileBytes::Status::emptyOrUnreadable:
            return empty();
        case PresetFileBytes::Status::notARegularFile:
        case PresetFileBytes::Status::tooLarge:
            return unsafe();
    }

    const auto text = decodePresetFileText (read.bytes);
    if (! text.has_value())
        return unsafe();
    if (text->isEmpty())
        return empty(); // a byte-order mark and nothing else

    // The same two scans a host's state blob passes before the framework's parser sees
    // it, run on the decoded text: that is what the parser reads.
    const auto* data = static_cast<const char*> (text->getData());
    const auto size = text->getSize();
    if (! isXmlSafe (data, size) || ! isParserSafe (data, size))
        return unsafe();

    const auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (data, (int) size));
    if (xml == nullptr)
        return unsafe();

    auto tree = juce::ValueTree::fromXml (*xml);
    if (tree.getType() != apvts.state.getType())
    {
        log ("rejected \"" + entry.name + "\" -- unexpected root element \"" + xml->getTagName() + "\"");
        return false;
    }

    const auto product = tree.getProperty ("ruvexProduct").toString();
    if (product.isNotEmpty() && product != getProductName())
    {
        log ("rejected \"" + entry.name + "\" -- saved by \"" + product + "\", not \"" + getProductName() + "\"");
        return false;
    }

    keepPresetExcludedParameters (tree, apvts);
    tree.removeProperty ("ruvexPresetName", nullptr);

    if (onStateLoaded)
        onStateLoaded (tree);
    else
        processor.applyLoadedState (tree);
    return true;
}

void PresetManager::resetPresetParameters() { processor.resetParametersToDefaults(); }

void PresetManager::resetToInit()
{
    resetPresetParameters();
    currentIndex = 0;
    currentName = "Init";
    storePresetNameInState();
}

bool PresetManager::isCurrentPresetUser() const
{
    const auto* entry = getCurrentEntry();
    return entry != nullptr && entry->isUser;
}

void PresetManager::storePresetNameInState()
{
    processor.setPresetName (currentName);
    if (onPresetNameChanged)
        onPresetNameChanged (currentName);
}

juce::File PresetManager::getPresetFolder() const { return getPresetFolderFor (getProductName()); }

juce::File PresetManager::getPresetFile (const juce::String& name) const
{
    const auto folder = getPresetFolder();
    const auto legal = legalisePresetName (name);
    if (folder == juce::File() || legal.name.isEmpty())
        return {};
    return folder.getChildFile (legal.name + presetFileExtension);
}

bool PresetManager::savePreset (const juce::String& name)
{
    if (getPresetFolder() == juce::File())
    {
        log ("cannot save \"" + name + "\" -- there is no application-data folder to keep presets in");
        return false;
    }

    const auto legal = legalisePresetName (name);
    if (legal.name.isEmpty())
    {
        if (name.trim().isNotEmpty())
            log ("cannot save \"" + name + "\" -- nothing of the name can stand in a file name");
        return false;
    }
    if (legal.notes.isNotEmpty())
        log ("\"" + name + "\" saved as \"" + legal.name + "\" -- " + legal.notes);

    return writeCurrentStateTo (getPresetFile (name));
}

bool PresetManager::saveCurrentPreset()
{
    if (! isCurrentPresetUser())
        return false;
    // The entry's own file: its name need not survive legalising ("Kick #2"), and
    // a file named only by its extension has no name to rebuild it from.
    return writeCurrentStateTo (getCurrentEntry()->file);
}

bool PresetManager::writeCurrentStateTo (const juce::File& file)
{
    const auto name = presetNameFromFile (file);
    if (const auto created = file.getParentDirectory().createDirectory(); created.failed())
    {
        log ("could not save \"" + name + "\" -- " + created.getErrorMessage());
        return false;
    }

    auto state = apvts.copyState();
    removePresetExcludedParameters (state);
    state.removeProperty ("ruvexPresetName", nullptr);
    state.setProperty ("ruvexProduct", getProductName(), nullptr);

    const auto xml = state.createXml();
    if (xml == nullptr)
    {
        log ("could not save \"" + name + "\" -- the parameters gave no document");
        return false;
    }

    if (const auto written = writePresetFile (file, presetFileText (*xml), openPresetStream); written.failed())
    {
        log ("could not save \"" + name + "\" -- " + written.getErrorMessage());
        return false;
    }

    selectPresetFile (file);
    return true;
}

bool PresetManager::renamePreset (const juce::String& newName)
{
    if (! isCurrentPresetUser())
        return false;

    const auto newFile = getPresetFile (newName);
    if (newFile == juce::File())
        return false;

    const auto oldFile = getCurrentEntry()->file;
    if (oldFile.getFullPathName().equalsIgnoreCase (newFile.getFullPathName()))
        return false;

    if (const auto legal = legalisePresetName (newName); legal.notes.isNotEmpty())
        log ("\"" + newName + "\" used as \"" + legal.name + "\" -- " + legal.notes);

    // The move itself replaces a preset of the new name, and only once it succeeds.
    if (const auto moved = movePresetFile (oldFile, newFile); moved.failed())
    {
        log ("could not rename \"" + currentName + "\" -- " + moved.getErrorMessage());
        return false;
    }

    selectPresetFile (newFile);
    return true;
}

bool PresetManager::deletePreset()
{
    if (! isCurrentPresetUser())
        return false;

    const auto file = getCurrentEntry()->file;
    if (! file.deleteFile())
    {
        log ("could not delete \"" + currentName + "\" (" + file.getFullPathName() + ")");
        return false;
    }

    currentName = {};
    refreshPresetList();
    storePresetNameInState();
    return true;
}

void PresetManager::selectPresetFile (const juce::File& file)
{
    currentName = presetNameFromFile (file);
    const PresetEntry chosen{currentName, userCategory, true, -1, file};
    refreshPreferring (&chosen);
    storePresetNameInState();
}
} // namespace zolvan
