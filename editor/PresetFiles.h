#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

namespace zolvan
{
/** The extension of a user preset file. */
inline constexpr const char* presetFileExtension = ".zolvanpreset";

/** A preset file is read up to one byte past the 1 MiB the safety scan allows, so
    that anything longer is seen, and refused, without reading the rest of it. */
inline constexpr size_t maximumPresetFileReadBytes = 1048577;

/** The longest file name, in UTF-8 bytes, that the file systems we run on accept. */
inline constexpr int maximumFileNameBytes = 255;

/** The user's application-data folder (~/.config on Linux), or the empty File when
    the system gives none. Everything the plug-in keeps per user lies below it. */
juce::File getApplicationDataFolder();

/** Points getApplicationDataFolder somewhere else for as long as it lives, so that
    tests never touch a real home folder. */
class ScopedApplicationDataFolder
{
public:
    explicit ScopedApplicationDataFolder (const juce::File& folder);
    ~ScopedApplicationDataFolder();

private:
    std::optional<juce::File> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedApplicationDataFolder)
};

/** "RUVEX Audio"/product/"Presets" below the application-data folder, or the empty
    File when there is no application-data folder. Never created here. */
juce::File getPresetFolderFor (const juce::String& productName);

/** A preset name made fit for a file name, and what had to change beyond trimming. */
struct LegalPresetName
{
    juce::String name;  // empty: no usable name
    juce::String notes; // why the name differs from the trimmed input; empty when it does not
};

/** Trims, drops control characters and the characters file names may not hold, and
    shortens the name so that its file, and the hidden temporary file it is written
    through, fit the file system's name length. */
LegalPresetName legalisePresetName (const juce::String& name);

/** The name a preset file is listed under: the file name without its extension, or
    the whole file name when its only dot is the first character. */
juce::String presetNameFromFile (const juce::File& file);

/** True for the hidden temporary files that writePresetFile creates beside a target. */
bool isPresetWriterTemporary (const juce::File& file);

/** The user presets directly inside a folder, sorted by name (then by file name), so
    their order is the same on every file system; the writer's temporaries, and files whose
    names are not UTF-8 (no path the framework can hold reaches them), left out. */
juce::Array<juce::File> findPresetFiles (const juce::File& folder);

/** The file text of a preset document: the standard XML declaration, an empty line,
    the document, CR LF after every line; UTF-8 without a byte-order mark. */
juce::String presetFileText (const juce::XmlElement& document);

/** Opens the stream a preset is written through; a test can hand in one that fails. */
using PresetStreamOpener = std::function<std::unique_ptr<juce::OutputStream> (const juce::File& temporaryFile)>;

/** Writes `text` as UTF-8 to a hidden temporary file beside `target`, flushes it and
    checks the stream, and only then replaces `target` with it in one step. On any
    failure the target keeps its bytes, the temporary file is removed and the result
    says what went wrong. */
juce::Result writePresetFile (const juce::File& target, const juce::String& text, const PresetStreamOpener& openStream = {});

/** What reading a preset file gave. */
struct PresetFileBytes
{
    enum class Status
    {
        ok,
        emptyOrUnreadable,
        notARegularFile,
        tooLarge
    };

    Status status = Status::emptyOrUnreadable;
    juce::MemoryBlock bytes;
};

/** Reads a regular file (a link to one counts), at most maximumPresetFileReadBytes of
    it. A FIFO, device or folder is refused without waiting on it. */
PresetFileBytes readPresetFileBytes (const juce::File& file);

/** A preset file's text as UTF-8, decoded from its bytes the way the framework reads a
    text file: a UTF-8 byte-order mark is dropped, UTF-16 after either byte-order mark
    becomes UTF-8, other bytes pass as they are, for the safety scans to judge. Nothing
    for damaged UTF-16 (an odd byte count, a surrogate without its partner), which the
    framework would quietly cut or mangle. */
std::optional<juce::MemoryBlock> decodePresetFileText (const juce::MemoryBlock& bytes);

/** Moves `source` onto `destination` in one step, replacing a file there only once
    the move is certain; a failed move leaves both as they were. */
juce::Result movePresetFile (const juce::File& source, const juce::File& destination);

/** Removes the children of the parameters kept out of presets from a tree. */
void removePresetExcludedParameters (juce::ValueTree& tree);

/** Sets the kept-out parameters' children of a loaded tree (adding any that are
    missing) to the parameters' current values, so loading leaves them as they are. */
void keepPresetExcludedParameters (juce::ValueTree& loaded, juce::AudioProcessorValueTreeState& apvts);
} // namespace zolvan
