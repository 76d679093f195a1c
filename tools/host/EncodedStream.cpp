/*
 * Checks and reads encoded audio files through a bare file descriptor: where FLAC's STREAMINFO
 * block sits and what it holds, whether an Ogg file is one unbroken chain of checksummed pages and
 * where its last granule position lies, and whether an MP3's first frame carries a Xing or Info
 * tag with a frame count. Every read goes through readAt, which uses pread at an explicit offset,
 * so none of these readers moves the descriptor's file position. Md5 is an incremental digest: add
 * may be called any number of times with any sizes, then finish once.
 */
#include "EncodedStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace zolvan::host
{
namespace
{
    /** Up to `size` bytes at `offset`: fewer only at the file's end; -1 on a failure (errno). */
    long long readAt (int descriptor, std::uint8_t* data, size_t size, juce::int64 offset)
    {
        // Loops because pread may return fewer bytes than asked; a signal interruption is retried,
        // and a zero return means the end of the file, so a short count is returned only there.
        size_t done = 0;
        while (done < size)
        {
            const auto got = pread (descriptor, data + done, size - done, (off_t) (offset + (juce::int64) done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return -1;
            if (got == 0)
                break;
            done += (size_t) got;
        }
        return (long long) done;
    }

    // Both read four bytes at `p` into an unsigned value, most significant byte first or last
    // respectively, independent of the machine's own byte order.
    std::uint32_t bigEndian32 (const std::uint8_t* p) { return (std::uint32_t) p[0] << 24 | (std::uint32_t) p[1] << 16 | (std::uint32_t) p[2] << 8 | p[3]; }
    std::uint32_t littleEndian32 (const std::uint8_t* p) { return (std::uint32_t) p[3] << 24 | (std::uint32_t) p[2] << 16 | (std::uint32_t) p[1] << 8 | p[0]; }

    /** Where the audio starts: after an ID3v2 tag, which libsndfile passes over too. */
    juce::int64 afterId3 (int descriptor)
    {
        std::uint8_t tag[10];
        if (readAt (descriptor, tag, sizeof tag, 0) != (long long) sizeof tag || std::memcmp (tag, "ID3", 3) != 0)
            return 0;
        // The size is "synchsafe": seven bits a byte. A footer, when flagged, adds ten bytes.
        const auto size = (juce::int64) (tag[6] & 0x7f) << 21 | (juce::int64) (tag[7] & 0x7f) << 14 | (juce::int64) (tag[8] & 0x7f) << 7 | (tag[9] & 0x7f);
        // Example: size bytes 00 00 02 01 give 2 << 7 | 1 = 257, so the audio starts at byte 267,
        // or at 277 when flag bit 0x10 marks a footer.
        return 10 + size + ((tag[5] & 0x10) != 0 ? 10 : 0);
    }

    /** Ogg's CRC-32: polynomial 0x04c11db7, most significant bit first, starting from 0. */
    const std::array<std::uint32_t, 256>& oggCrcTable()
    {
        // Built once, on first use, by shifting each byte value through eight steps of the
        // polynomial.
        static const auto table = []
        {
            std::array<std::uint32_t, 256> t{};
            for (std::uint32_t i = 0; i < 256; ++i)
            {
                auto r = i << 24;
                for (int bit = 0; bit < 8; ++bit)
                    r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04c11db7u : r << 1;
                t[i] = r;
            }
            return t;
        }();
        return table;
    }

    std::uint32_t oggCrc (std::uint32_t crc, const std::uint8_t* data, size_t size)
    {
        const auto& table = oggCrcTable();
        for (size_t i = 0; i < size; ++i)
            crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xff];
        return crc;
    }
} // namespace

std::optional<FlacStreamInfo> readFlacStreamInfo (int descriptor)
{
    // "fLaC", then the first metadata block, which is always STREAMINFO, of 34 bytes.
    std::uint8_t head[42];
    // Rejects a file unless 42 bytes could be read after any ID3 tag, they start with "fLaC", the
    // first block's type (low seven bits of byte 4) is zero and its 24-bit length is 34.
    if (readAt (descriptor, head, sizeof head, afterId3 (descriptor)) != (long long) sizeof head || std::memcmp (head, "fLaC", 4) != 0 || (head[4] & 0x7f) != 0 || ((std::uint32_t) head[5] << 16 | (std::uint32_t) head[6] << 8 | head[7]) != 34)
        return std::nullopt;
    const auto* s = head + 8;
    FlacStreamInfo info;
    // Byte 12 holds channels minus one in bits 3 to 1 and the top bit of bits-per-sample minus one
    // in bit 0; byte 13's high nibble holds that value's other four bits and its low nibble the
    // top four bits of the 36-bit frame count.
    info.channels = ((s[12] >> 1) & 7) + 1;
    info.bitsPerSample = ((s[12] & 1) << 4 | s[13] >> 4) + 1;
    info.totalFrames = (juce::int64) (s[13] & 0x0f) << 32 | bigEndian32 (s + 14);
    std::memcpy (info.md5.data(), s + 18, 16);
    for (auto byte : info.md5)
        info.hasMd5 = info.hasMd5 || byte != 0;
    return info;
}

void Md5::add (const std::uint8_t* data, size_t size)
{
    // `used` counts bytes already waiting in `pending`. Example: with 60 waiting, adding 10 bytes
    // tops the buffer up with 4, hashes it, hashes no whole 64-byte block from the remaining 6,
    // and keeps those 6 waiting.
    auto used = (size_t) (length % 64);
    length += size;
    if (used > 0)
    {
        const auto taken = std::min (size, 64 - used);
        std::memcpy (pending.data() + used, data, taken);
        data += taken;
        size -= taken;
        if (used + taken < 64)
            return;
        block (pending.data());
    }
    for (; size >= 64; data += 64, size -= 64)
        block (data);
    std::memcpy (pending.data(), data, size);
}

std::array<std::uint8_t, 16> Md5::finish()
{
    // The bit count is taken before add() below, because add() also increases `length` by the
    // padding.
    const auto bits = length * 8;
    std::uint8_t tail[72] = {0x80};
    // Padding (a 0x80 byte and zeros) brings the length to 56 modulo 64 before the 8-byte
    // little-endian bit count. Example: 10 bytes so far gives padding 46, and 10 + 46 + 8 = 64;
    // the largest padding is 64, hence the 72-byte tail.
    const auto padding = (size_t) ((55 - length % 64) % 64) + 1;
    for (int i = 0; i < 8; ++i)
        tail[padding + (size_t) i] = (std::uint8_t) (bits >> (8 * i));
    add (tail, padding + 8);
    std::array<std::uint8_t, 16> digest{};
    for (size_t i = 0; i < 16; ++i)
        digest[i] = (std::uint8_t) (state[i / 4] >> (8 * (i % 4)));
    return digest;
}

void Md5::block (const std::uint8_t* data)
{
    static constexpr std::uint32_t k[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static constexpr int shifts[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = littleEndian32 (data + 4 * i);
    auto a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i)
    {
        std::uint32_t f;
        int g;
        if (i < 16)
            f = (b & c) | (~b & d), g = i;
        else if (i < 32)
            f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
        else if (i < 48)
            f = b ^ c ^ d, g = (3 * i + 5) % 16;
        else
            f = c ^ (b | ~d), g = (7 * i) % 16;
        const auto rotated = a + f + k[i] + m[g];
        // Each group of sixteen steps uses its own four rotation amounts in turn, so step 17 uses
        // shifts[4 + 1] = 9.
        const auto shift = shifts[(i / 16) * 4 + i % 4];
        a = d;
        d = c;
        c = b;
        // a, b, c and d rotate one place per step; the new b is the old b plus the rotated sum.
        b += (rotated << shift) | (rotated >> (32 - shift));
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

OggPages walkOggPages (int descriptor)
{
    OggPages found;
    // Room for the largest possible page: 27 header bytes, 255 segment lengths and 255 segments of
    // 255 bytes each.
    std::vector<std::uint8_t> page (27 + 255 + 255 * 255);
    juce::int64 at = 0;
    std::uint32_t serial = 0, sequence = 0;
    bool first = true, ended = false;
    // Records the problem with the offset of the page where it was found, and returns everything
    // gathered up to that point.
    const auto stop = [&] (const juce::String& problem)
    {
        found.problem = problem;
        found.byte = at;
        return found;
    };
    for (;;)
    {
        const auto header = readAt (descriptor, page.data(), 27, at);
        if (header < 0)
            return stop (juce::String::fromUTF8 (std::strerror (errno)));
        // Reaching the end of the file between pages is accepted only when the last page read had
        // the end-of-stream flag set.
        if (header == 0)
            return ended ? found : stop ("it ends there without the page that ends its stream");
        if (header < 27 || std::memcmp (page.data(), "OggS", 4) != 0 || page[4] != 0)
            return stop (header < 27 ? "it ends inside a page" : "no Ogg page begins there");
        const auto segments = (size_t) page[26];
        if (readAt (descriptor, page.data() + 27, segments, at + 27) != (long long) segments)
            return stop ("it ends inside a page");
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i)
            body += page[27 + i];
        const auto size = 27 + segments + body;
        const auto got = readAt (descriptor, page.data() + 27 + segments, body, at + 27 + (juce::int64) segments);
        if (got < 0)
            return stop (juce::String::fromUTF8 (std::strerror (errno)));
        if ((size_t) got != body)
            return stop ("it ends inside a page");

        const auto flags = page[5];
        const auto pageSerial = littleEndian32 (page.data() + 14), pageSequence = littleEndian32 (page.data() + 18);
        const auto checksum = littleEndian32 (page.data() + 22);
        // The checksum is computed with its own four bytes set to zero, so they are cleared before
        // the page is hashed.
        std::memset (page.data() + 22, 0, 4);
        if (oggCrc (0, page.data(), size) != checksum)
            return stop ("a page there fails its checksum");
        if (first)
        {
            // The first page must carry the begins-stream flag; its serial number is then the one
            // every later page must carry, and its sequence number is the one the next page must
            // exceed by exactly one.
            if ((flags & 2) == 0)
                return stop ("its first page does not begin a stream");
            serial = pageSerial;
            if (body >= 12 && std::memcmp (page.data() + 27 + segments, "OpusHead", 8) == 0)
                found.opusPreSkip = page[27 + segments + 10] | page[27 + segments + 11] << 8;
        }
        else if (ended || pageSerial != serial)
            return stop ((flags & 2) != 0 ? "a second stream begins there, which libsndfile does not read" : "a page of another stream is there");
        else if (pageSequence != sequence + 1)
            return stop ("a page is missing before it");
        sequence = pageSequence;
        ended = (flags & 4) != 0;
        // -1: no packet ends on this page.
        const auto granule = (juce::int64) ((std::uint64_t) littleEndian32 (page.data() + 10) << 32 | littleEndian32 (page.data() + 6));
        // Only pages on which a packet ends update the granule, so after the loop it holds the
        // last such page's value.
        if (granule >= 0)
            found.granule = granule;
        first = false;
        at += (juce::int64) size;
    }
}

bool declaresMpegFrames (int descriptor)
{
    std::uint8_t data[8192];
    const auto size = readAt (descriptor, data, sizeof data, afterId3 (descriptor));
    // Searches at most the first 8192 bytes after any ID3 tag for a four-byte header that passes
    // the checks below; the first such header decides the answer.
    for (long long i = 0; i + 4 <= size; ++i)
    {
        const auto* h = data + i;
        const int version = (h[1] >> 3) & 3, layer = (h[1] >> 1) & 3, bitrate = h[2] >> 4, rate = (h[2] >> 2) & 3;
        // Skips a sync candidate whose version, layer, bitrate or sample-rate index holds a
        // reserved or unusable value (bitrate index 0 or 15).
        if (h[0] != 0xff || (h[1] & 0xe0) != 0xe0 || version == 1 || layer == 0 || bitrate == 0 || bitrate == 15 || rate == 3)
            continue;
        // The first frame. Its tag follows the side information, which is longer for MPEG-1
        // (version 3) and for two channels (any mode but 3), and the CRC when there is one.
        if (layer != 1)
            return false;
        const bool mono = (h[3] >> 6) == 3;
        const auto side = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
        // Example: an MPEG-1 stereo frame at offset 0 with no CRC places the tag at 0 + 4 + 0 + 32
        // = 36; with a CRC (protection bit 0) it lies at 38.
        const auto tag = i + 4 + ((h[1] & 1) == 0 ? 2 : 0) + side;
        if (tag + 8 > size || (std::memcmp (data + tag, "Xing", 4) != 0 && std::memcmp (data + tag, "Info", 4) != 0))
            return false;
        return (bigEndian32 (data + tag + 4) & 1) != 0; // the frames field is present
    }
    return false;
}
} // namespace zolvan::host
