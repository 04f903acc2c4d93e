/*
 * Turns version text and the version resource of a Windows executable into the same four numbers,
 * so that the two can be compared. The resource reader goes from the image headers to the section
 * table, down three levels of the resource tree and on to the fixed version block. Its reads are
 * bounds-checked, so truncated or inconsistent input ends in false, and a caller's result is
 * stored only on success.
 */
#include "update/build_version.h"

#include <cstring>

namespace zel {

namespace {

// Little-endian reads that fail instead of reading past the end.
struct Bytes {
    std::string_view data;

    // Subtracting after the first test avoids the sum offset + size, which could wrap around. With
    // 10 bytes, offset 8 and size 2 pass; offset 9 and size 2 fail.
    bool has(std::size_t offset, std::size_t size) const {
        return offset <= data.size() && size <= data.size() - offset;
    }
    bool u16(std::size_t offset, std::uint32_t& out) const {
        if (!has(offset, 2)) return false;
        // Through unsigned char, because a plain char may be signed and a byte such as 0xF0 would
        // then widen to a huge value.
        const auto* p = reinterpret_cast<const unsigned char*>(data.data() + offset);
        out = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8);
        return true;
    }
    bool u32(std::size_t offset, std::uint32_t& out) const {
        if (!has(offset, 4)) return false;
        const auto* p = reinterpret_cast<const unsigned char*>(data.data() + offset);
        out = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
              (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        return true;
    }
};

constexpr std::uint32_t kPe32Magic = 0x10b;
constexpr std::uint32_t kPe32PlusMagic = 0x20b;
constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::uint32_t kVersionResourceType = 16; // RT_VERSION
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr std::size_t kFixedInfoSize = 52;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::uint32_t kSubdirectoryFlag = 0x80000000u;
constexpr std::uint32_t kNamedEntryFlag = 0x80000000u;

// The section table of the image: where the bytes of an address are in the
// file.
struct Sections {
    Bytes image;
    std::size_t table = 0;
    std::uint32_t count = 0;

    // The file offset of `size` bytes at the relative virtual address.
    bool fileOffset(std::uint32_t rva, std::uint32_t size, std::size_t& out) const {
        // A section at address 0x3000 with 0x200 raw bytes at file offset 0x1400 maps 0x3010 to
        // 0x1410. The raw size is the limit because addresses past it have no bytes in the file.
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t header = table + static_cast<std::size_t>(i) * kSectionHeaderSize;
            std::uint32_t virtualAddress = 0, rawSize = 0, rawOffset = 0;
            if (!image.u32(header + 12, virtualAddress) || !image.u32(header + 16, rawSize) ||
                !image.u32(header + 20, rawOffset))
                return false;
            if (rva < virtualAddress || rva - virtualAddress >= rawSize) continue;
            const std::uint32_t within = rva - virtualAddress;
            if (size > rawSize - within) return false;
            out = static_cast<std::size_t>(rawOffset) + within;
            return image.has(out, size);
        }
        return false;
    }
};

// The entry of a resource directory with the given id, or the first id entry
// when `id` is 0; its data offset (relative to the resource section's start).
bool directoryEntry(const Bytes& image, std::size_t directory, std::uint32_t id,
                    std::uint32_t& data) {
    std::uint32_t named = 0, ids = 0;
    if (!image.u16(directory + 12, named) || !image.u16(directory + 14, ids)) return false;
    // Entries of 8 bytes follow a 16-byte header, named ones first, so id entries begin at index
    // `named`. Entries that do not match overwrite `data` too; it has a meaning only when the
    // result is true.
    for (std::uint32_t i = named; i < named + ids; ++i) {
        const std::size_t entry = directory + 16 + static_cast<std::size_t>(i) * 8;
        std::uint32_t name = 0;
        if (!image.u32(entry, name) || !image.u32(entry + 4, data)) return false;
        if (name & kNamedEntryFlag) continue;
        if (id == 0 || name == id) return true;
    }
    return false;
}

bool subdirectory(const Bytes& image, std::size_t root, std::uint32_t data, std::size_t& out) {
    if (!(data & kSubdirectoryFlag)) return false;
    // Offsets in the tree count from the resource root, not from the directory holding the entry.
    // The 16 bytes checked are the header that directoryEntry reads next.
    out = root + (data & ~kSubdirectoryFlag);
    return image.has(out, 16);
}

} // namespace

bool parseBuildVersion(std::string_view text, BuildVersion& out) {
    BuildVersion v{};
    std::size_t part = 0, pos = 0;
    for (;;) {
        // Tested again after each dot, so the fifth part of "1.2.3.4.5" fails here before v is
        // written past its end.
        if (part == v.size()) return false;
        std::uint32_t number = 0;
        std::size_t digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            number = number * 10 + static_cast<std::uint32_t>(text[pos] - '0');
            // Tested at every digit, so number never exceeds 655359 and cannot wrap, however long
            // the text is.
            if (number > 0xFFFF) return false;
            ++pos;
            ++digits;
        }
        // Refuses empty text, a leading or trailing dot and two dots in a row.
        if (digits == 0) return false;
        v[part++] = static_cast<std::uint16_t>(number);
        if (pos == text.size()) break;
        if (text[pos] != '.') return false;
        ++pos;
    }
    out = v;
    return true;
}

bool readImageFileVersion(std::string_view data, BuildVersion& out) {
    const Bytes image{data};
    std::uint32_t mz = 0, peOffset = 0, signature = 0;
    if (!image.u16(0, mz) || mz != 0x5A4D || !image.u32(0x3C, peOffset)) return false;
    if (!image.u32(peOffset, signature) || signature != 0x00004550) return false;
    const std::size_t coff = static_cast<std::size_t>(peOffset) + 4;
    std::uint32_t sectionCount = 0, optionalSize = 0, magic = 0;
    if (!image.u16(coff + 2, sectionCount) || !image.u16(coff + 16, optionalSize)) return false;
    const std::size_t optional = coff + 20;
    if (!image.u16(optional, magic)) return false;
    std::size_t countAt = 0;
    if (magic == kPe32Magic)
        countAt = 92;
    else if (magic == kPe32PlusMagic)
        countAt = 108;
    else
        return false;
    std::uint32_t directories = 0, resourceRva = 0, resourceSize = 0;
    if (countAt + 4 > optionalSize || !image.u32(optional + countAt, directories) ||
        directories <= kResourceDirectoryIndex)
        return false;
    // For PE32 this is 92 + 4 + 2 * 8 = 112 bytes into the optional header; the 8-byte entry must
    // also fit in the size declared for that header.
    const std::size_t resourceEntry = optional + countAt + 4 + kResourceDirectoryIndex * 8;
    if (resourceEntry + 8 > optional + optionalSize || !image.u32(resourceEntry, resourceRva) ||
        !image.u32(resourceEntry + 4, resourceSize) || resourceRva == 0)
        return false;

    // The section table starts where the optional header ends, so its declared size is used rather
    // than a fixed one.
    const Sections sections{image, optional + optionalSize, sectionCount};
    std::size_t root = 0;
    if (!sections.fileOffset(resourceRva, 16, root)) return false;

    // Type RT_VERSION, then its first name (VS_VERSION_INFO is 1), then its
    // first language.
    std::uint32_t data1 = 0, data2 = 0, data3 = 0;
    std::size_t names = 0, languages = 0;
    if (!directoryEntry(image, root, kVersionResourceType, data1) ||
        !subdirectory(image, root, data1, names) || !directoryEntry(image, names, 0, data2) ||
        !subdirectory(image, root, data2, languages) ||
        !directoryEntry(image, languages, 0, data3) || (data3 & kSubdirectoryFlag))
        return false;
    // data3 counts from the resource root, but the address stored in the entry is relative to the
    // image, so it needs the section table again.
    const std::size_t dataEntry = root + data3;
    std::uint32_t versionRva = 0, versionSize = 0;
    if (!image.u32(dataEntry, versionRva) || !image.u32(dataEntry + 4, versionSize)) return false;
    std::size_t info = 0;
    if (!sections.fileOffset(versionRva, versionSize, info)) return false;

    // VS_VERSIONINFO: length, value length, type, "VS_VERSION_INFO" and its
    // NUL in UTF-16, padding to 32 bits, then VS_FIXEDFILEINFO.
    static const char16_t key[] = u"VS_VERSION_INFO";
    const std::size_t keyBytes = sizeof(key); // with the terminating NUL
    std::uint32_t length = 0, valueLength = 0;
    if (versionSize < 6 + keyBytes || !image.u16(info, length) ||
        !image.u16(info + 2, valueLength) || length > versionSize || valueLength < kFixedInfoSize)
        return false;
    // Sixteen units, the NUL included, so a longer key that merely starts the same fails.
    for (std::size_t i = 0; i < keyBytes / 2; ++i) {
        std::uint32_t unit = 0;
        if (!image.u16(info + 6 + i * 2, unit) || unit != static_cast<std::uint32_t>(key[i]))
            return false;
    }
    // 6 + 32 = 38 is rounded up to 40, counted from the start of the block and not of the file.
    const std::size_t fixed = info + ((6 + keyBytes + 3) & ~static_cast<std::size_t>(3));
    if (fixed + kFixedInfoSize > info + length) return false;
    std::uint32_t fixedSignature = 0, versionMs = 0, versionLs = 0;
    if (!image.u32(fixed, fixedSignature) || fixedSignature != kFixedInfoSignature ||
        !image.u32(fixed + 8, versionMs) || !image.u32(fixed + 12, versionLs))
        return false;
    // Each 32-bit value packs two parts, high word first: 0x00010008 and 0x00080000 give 1.8.8.0.
    out = {static_cast<std::uint16_t>(versionMs >> 16), static_cast<std::uint16_t>(versionMs),
           static_cast<std::uint16_t>(versionLs >> 16), static_cast<std::uint16_t>(versionLs)};
    return true;
}

int compareBuildVersions(const BuildVersion& a, const BuildVersion& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

std::string buildVersionText(const BuildVersion& v) {
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
           std::to_string(v[3]);
}

} // namespace zel
