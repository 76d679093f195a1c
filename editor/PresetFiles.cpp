// User preset files: where they live, how a name becomes a file name, and how a
// file is written, read and moved without ever leaving a preset half-written.
#include "PresetFiles.h"

#include "../processor/Parameters.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#if ! JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zolvan
{
namespace
{
    std::optional<juce::File>& applicationDataFolderOverride()
    {
        static std::optional<juce::File> folder;
        return folder;
    }

    // Our file names are UTF-8 on the platforms we build for.
    std::filesystem::path toPath (const juce::File& file) { return file.getFullPathName().toStdString(); }

    // A hidden temporary file's name adds ".", "_temp" and up to eight hex digits.
    constexpr int temporaryNameOverheadBytes = 1 + 5 + 8;

    int maximumPresetNameBytes()
    {
        return maximumFileNameBytes - (int) juce::String (presetFileExtension).getNumBytesAsUTF8() - temporaryNameOverheadBytes;
    }

    bool isControlCharacter (juce::juce_wchar c) noexcept
    {
        return c < 0x20 || (c >= 0x7f && c <= 0x9f);
    }

    /** The longest start of `text` whose UTF-8 form has at most `maximumBytes` bytes. */
    juce::String cutToUtf8Bytes (const juce::String& text, int maximumBytes)
    {
        int bytes = 0, characters = 0;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p, ++characters)
        {
            bytes += (int) juce::CharPointer_UTF8::getBytesRequiredFor (*p);
            if (bytes > maximumBytes)
                return text.substring (0, characters);
        }
        return text;
    }
} // namespace

juce::File getApplicationDataFolder()
{
    if (const auto& folder = applicationDataFolderOverride())
        return *folder;
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

ScopedApplicationDataFolder::ScopedApplicationDataFolder (const juce::File& folder) :
    previous (applicationDataFolderOverride())
{
    applicationDataFolderOverride() = folder;
}

ScopedApplicationDataFolder::~ScopedApplicationDataFolder()
{
    applicationDataFolderOverride() = previous;
}

juce::File getPresetFolderFor (const juce::String& productName)
{
    const auto base = getApplicationDataFolder();
    if (base == juce::File())
        return {};
    return base.getChildFile ("RUVEX Audio").getChildFile (productName.trim()).getChildFile ("Presets");
}

LegalPresetName legalisePresetName (const juce::String& name)
{
    LegalPresetName result;
    juce::StringArray notes;

    auto text = name.trim();

    juce::String withoutControls;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isControlCharacter (*p))
            withoutControls += juce::String::charToString (*p);
    if (withoutControls != text)
        notes.add ("control characters removed");

    auto legal = juce::File::createLegalFileName (withoutControls);
    if (legal.length() < withoutControls.length())
    {
        // The framework both drops characters and shortens; tell which happened.
        if (withoutControls.removeCharacters ("\"#@,;:<>*^|?\\/") != withoutControls)
            notes.add ("characters a file name may not hold removed");
        if (legal.length() < withoutControls.removeCharacters ("\"#@,;:<>*^|?\\/").length())
            notes.add ("shortened to 128 characters");
    }

    auto cut = cutToUtf8Bytes (legal, maximumPresetNameBytes());
    if (cut != legal)
        notes.add ("shortened to " + juce::String (maximumPresetNameBytes()) + " bytes, the longest file name the file system allows");

    result.name = cut.trim();
    result.notes = notes.joinIntoString ("; ");
    return result;
}

juce::String presetNameFromFile (const juce::File& file)
{
    const auto fileName = file.getFileName();
    const auto lastDot = fileName.lastIndexOfChar ('.');
    return lastDot <= 0 ? fileName : fileName.substring (0, lastDot);
}

bool isPresetWriterTemporary (const juce::File& file)
{
    const auto fileName = file.getFileName();
    if (! fileName.startsWithChar ('.') || ! fileName.endsWith (presetFileExtension))
        return false;
    const auto stem = presetNameFromFile (file);
    const auto marker = stem.lastIndexOf ("_temp");
    if (marker < 1)
        return false;
    const auto digits = stem.substring (marker + 5);
    return digits.isNotEmpty() && digits.length() <= 8 && digits.containsOnly ("0123456789abcdefABCDEF");
}

juce::Array<juce::File> findPresetFiles (const juce::File& folder)
{
    juce::Array<juce::File> files;
    if (! folder.isDirectory())
        return files;

    // A name whose bytes are not UTF-8 is listed with U+FFFD in place of the bad ones, a path
    // that names no file: it could be neither loaded nor renamed nor deleted through it, so it
    // is left out (the file itself is left alone). A link that leads nowhere is still listed.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + presetFileExtension))
        if (! isPresetWriterTemporary (file) && (file.exists() || file.isSymbolicLink()))
            files.add (file);

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               {
                   const auto nameA = presetNameFromFile (a), nameB = presetNameFromFile (b);
                   if (const auto c = nameA.compareIgnoreCase (nameB); c != 0)
                       return c < 0;
                   if (const auto c = nameA.compare (nameB); c != 0)
                       return c < 0;
                   return a.getFileName().compare (b.getFileName()) < 0; });
    return files;
}

juce::String presetFileText (const juce::XmlElement& document)
{
    const auto text = document.toString();

    // Line ends are CR LF whatever the writer or a value holds, so a file has the
    // same bytes on every platform.
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8() + 64);
    juce::juce_wchar previous = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '\n' && previous != '\r')
            result << "\r\n";
        else
            result += juce::String::charToString (c);
        previous = c;
    }
    if (! result.endsWith ("\r\n"))
        result << "\r\n";
    return result;
}

juce::Result writePresetFile (const juce::File& target, const juce::String& text, const PresetStreamOpener& openStream)
{
    if (! target.getParentDirectory().isDirectory())
        return juce::Result::fail ("the folder " + target.getParentDirectory().getFullPathName() + " does not exist");

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    const auto fail = [&temporary] (const juce::String& why)
    {
        temporary.deleteTemporaryFile();
        return juce::Result::fail (why);
    };

    const auto* utf8 = text.toRawUTF8();
    const auto byteCount = text.getNumBytesAsUTF8();
    {
        std::unique_ptr<juce::OutputStream> stream;
        if (openStream)
            stream = openStream (temporary.getFile());
        else
            stream = std::make_unique<juce::FileOutputStream> (temporary.getFile(), 16384);

        auto* fileStream = dynamic_cast<juce::FileOutputStream*> (stream.get());
        if (stream == nullptr || (fileStream != nullptr && ! fileStream->openedOk()))
            return fail ("cannot create " + temporary.getFile().getFullPathName() + (fileStream != nullptr ? " (" + fileStream->getStatus().getErrorMessage() + ")" : juce::String()));

        const auto written = stream->write (utf8, byteCount);
        stream->flush();
        if (! written || (fileStream != nullptr && fileStream->getStatus().failed()))
            return fail ("writing " + temporary.getFile().getFullPathName() + " failed" + (fileStream != nullptr ? " (" + fileStream->getStatus().getErrorMessage() + ")" : juce::String()));
    }

    // Closing can still lose data the stream had accepted; the size on disk tells.
    if (temporary.getFile().getSize() != (juce::int64) byteCount)
        return fail ("writing " + temporary.getFile().getFullPathName() + " was incomplete");

    const auto moved = movePresetFile (temporary.getFile(), target);
    if (moved.failed())
        return fail (moved.getErrorMessage());
    return juce::Result::ok();
}

PresetFileBytes readPresetFileBytes (const juce::File& file)
{
    PresetFileBytes result;
    std::error_code error;
    const auto status = std::filesystem::status (toPath (file), error);
    if (error || ! std::filesystem::exists (status))
        return result;
    // Checked before opening, so that a FIFO or a device is never opened at all.
    if (! std::filesystem::is_regular_file (status))
    {
        result.status = PresetFileBytes::Status::notARegularFile;
        return result;
    }

    result.bytes.setSize (maximumPresetFileReadBytes);
    size_t total = 0;

#if ! JUCE_WINDOWS
    // Opened without blocking and checked again on the open file: the path may have
    // been swapped for something else in between.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info
    {
    };
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        result.status = PresetFileBytes::Status::notARegularFile;
        result.bytes.reset();
        return result;
    }
    while (total < maximumPresetFileReadBytes)
    {
        const auto n = ::read (fd, static_cast<char*> (result.bytes.getData()) + total, maximumPresetFileReadBytes - total);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += (size_t) n;
    }
    ::close (fd);
#else
    juce::FileInputStream in (file);
    if (in.openedOk())
        total = (size_t) juce::jmax (0, in.read (result.bytes.getData(), (int) maximumPresetFileReadBytes));
#endif

    result.bytes.setSize (total);
    if (total == 0)
        result.status = PresetFileBytes::Status::emptyOrUnreadable;
    else if (total >= maximumPresetFileReadBytes)
        result.status = PresetFileBytes::Status::tooLarge;
    else
        result.status = PresetFileBytes::Status::ok;
    return result;
}

std::optional<juce::MemoryBlock> decodePresetFileText (const juce::MemoryBlock& bytes)
{
    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    const auto size = bytes.getSize();

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (b))
        return juce::MemoryBlock (b + 3, size - 3);

    const auto bigEndian = size >= 2 && juce::CharPointer_UTF16::isByteOrderMarkBigEndian (b);
    if (! bigEndian && ! (size >= 2 && juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (b)))
        return bytes;

    if (size % 2 != 0)
        return std::nullopt;

    const auto unitAt = [b, bigEndian] (size_t i)
    {
        return bigEndian ? (juce::uint32) ((b[i] << 8) | b[i + 1]) : (juce::uint32) (b[i] | (b[i + 1] << 8));
    };

    juce::MemoryOutputStream text (size + size / 2);
    for (size_t i = 2; i < size; i += 2)
    {
        auto code = unitAt (i);
        if (code >= 0xdc00 && code <= 0xdfff)
            return std::nullopt;
        if (code >= 0xd800 && code <= 0xdbff)
        {
            const auto low = i + 2 < size ? unitAt (i + 2) : 0u;
            if (low < 0xdc00 || low > 0xdfff)
                return std::nullopt;
            code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
            i += 2;
        }

        char utf8[4];
        juce::CharPointer_UTF8 end (utf8);
        end.write ((juce::juce_wchar) code);
        text.write (utf8, (size_t) (end.getAddress() - utf8));
    }
    return text.getMemoryBlock();
}

juce::Result movePresetFile (const juce::File& source, const juce::File& destination)
{
    std::error_code error;
    if (! std::filesystem::is_regular_file (toPath (source), error))
        return juce::Result::fail (source.getFullPathName() + " no longer exists");

    // rename replaces an existing destination in one step (POSIX rename(2)); there is
    // no moment at which neither preset exists, and a failure touches neither.
    std::filesystem::rename (toPath (source), toPath (destination), error);
    if (error)
        return juce::Result::fail ("cannot move " + source.getFullPathName() + " to " + destination.getFullPathName() + " (" + juce::String (error.message()) + ")");
    return juce::Result::ok();
}

void removePresetExcludedParameters (juce::ValueTree& tree)
{
    for (auto i = tree.getNumChildren(); --i >= 0;)
        if (presetExcludedParameterIds.contains (tree.getChild (i).getProperty ("id").toString()))
            tree.removeChild (i, nullptr);
}

void keepPresetExcludedParameters (juce::ValueTree& loaded, juce::AudioProcessorValueTreeState& apvts)
{
    for (const auto& id : presetExcludedParameterIds)
    {
        const auto* current = apvts.getRawParameterValue (id);
        if (current == nullptr)
            continue;

        // Every child of the ID, not just the first: the last one is the one applied.
        bool found = false;
        for (auto child : loaded)
        {
            if (child.getProperty ("id").toString() != id)
                continue;
            child.setProperty ("value", current->load(), nullptr);
            found = true;
        }
        if (! found)
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", current->load(), nullptr);
            loaded.appendChild (child, nullptr);
        }
    }
}
} // namespace zolvan
