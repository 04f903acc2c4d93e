// Versions of builds: the text of the running build and the version resource
// read from a downloaded image's bytes.
#include "update/build_version.h"

#include <gtest/gtest.h>

#include <string>

using namespace zel;

namespace {

// Writes the low byte first, as the image format stores numbers, and grows the string with zeros
// when the place lies past its end.
void put16(std::string& s, std::size_t at, std::uint32_t v) {
    if (s.size() < at + 2) s.resize(at + 2, '\0');
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// The low half goes first: 0x00010009 is stored as 09 00 01 00.
void put32(std::string& s, std::size_t at, std::uint32_t v) {
    put16(s, at, v & 0xFFFF);
    put16(s, at + 2, v >> 16);
}

// A minimal executable image whose only section holds a version resource.
struct ImageShape {
    bool pe32Plus = true;
    BuildVersion version{1, 9, 0, 0};
    std::uint32_t resourceType = 16; // RT_VERSION
    bool namedEntryFirst = false;    // a named type entry before the id entries
    // makeImage reads 15 characters from here, so a replacement key needs at least that many.
    const char16_t* key = u"VS_VERSION_INFO";
    std::uint32_t fixedSignature = 0xFEEF04BD;
    // 52 is the size of the fixed file information that makeImage writes after the key.
    std::uint32_t valueLength = 52;
};

// Headers fill the first 0x200 bytes and the resource section the next 0x200. Each part of `shape`
// changes one property, so a test can damage a single thing and keep the rest readable.
std::string makeImage(const ImageShape& shape) {
    std::string s(0x200, '\0');
    s[0] = 'M';
    s[1] = 'Z';
    // The field at 0x3C gives the offset of the PE signature; the COFF header follows its 4 bytes,
    // at 0x44.
    put32(s, 0x3C, 0x40);
    s[0x40] = 'P';
    s[0x41] = 'E';
    const std::size_t coff = 0x44;
    // Both sizes include 16 directories of 8 bytes: 112 + 128 = 240 and 96 + 128 = 224. The
    // section table is found by adding this size, so it must match the layout.
    const std::uint32_t optionalSize = shape.pe32Plus ? 240 : 224;
    put16(s, coff, shape.pe32Plus ? 0x8664 : 0x14C);
    put16(s, coff + 2, 1); // one section
    put16(s, coff + 16, optionalSize);
    const std::size_t optional = coff + 20;
    put16(s, optional, shape.pe32Plus ? 0x20B : 0x10B);
    const std::size_t countAt = optional + (shape.pe32Plus ? 108 : 92);
    put32(s, countAt, 16);
    // Address and file offset differ on purpose of the mapping: address 0x1080 lies at 0x1080 -
    // 0x1000 + 0x200 = 0x280 in the file, which a reader finds only through the section table.
    const std::uint32_t rsrcRva = 0x1000, rsrcFile = 0x200;
    // Directory 2 is the resource directory; the count takes 4 bytes and each earlier entry 8.
    put32(s, countAt + 4 + 2 * 8, rsrcRva);
    put32(s, countAt + 4 + 2 * 8 + 4, 0x100);
    const std::size_t section = optional + optionalSize;
    s.replace(section, 5, ".rsrc");
    put32(s, section + 8, 0x200);     // virtual size
    put32(s, section + 12, rsrcRva);  // virtual address
    put32(s, section + 16, 0x200);    // raw size
    put32(s, section + 20, rsrcFile); // raw offset

    s.resize(rsrcFile + 0x200, '\0');
    const std::size_t r = rsrcFile;
    // Root: the type directory.
    std::size_t entry = r + 16;
    // A directory has a 16-byte header with the count of named entries at 12 and of id entries at
    // 14. Named entries come first, so the id entry moves from offset 16 to 24.
    if (shape.namedEntryFirst) {
        put16(s, r + 12, 1);
        put32(s, entry, 0x80000000u | 0x1F0); // a name, never followed
        put32(s, entry + 4, 0x80000000u | 0x1F0);
        entry += 8;
    }
    put16(s, r + 14, 1);
    put32(s, entry, shape.resourceType);
    // The high bit marks an offset to another directory, counted from the start of the resources.
    // The language entry below lacks it and so leads to the data.
    put32(s, entry + 4, 0x80000000u | 0x30);
    // Names: 1.
    put16(s, r + 0x30 + 14, 1);
    put32(s, r + 0x30 + 16, 1);
    put32(s, r + 0x30 + 20, 0x80000000u | 0x48);
    // Languages: 0x804, a data entry.
    put16(s, r + 0x48 + 14, 1);
    put32(s, r + 0x48 + 16, 0x804);
    put32(s, r + 0x48 + 20, 0x60);
    // The data entry.
    const std::uint32_t infoAt = 0x80, infoSize = 40 + 52;
    // Unlike the offsets above, the data entry holds an image address, here 0x1080.
    put32(s, r + 0x60, rsrcRva + infoAt);
    put32(s, r + 0x60 + 4, infoSize);
    // VS_VERSIONINFO.
    const std::size_t info = r + infoAt;
    put16(s, info, infoSize);
    put16(s, info + 2, shape.valueLength);
    // The key starts after three 16-bit fields and takes 16 units with its terminator: 6 + 32 =
    // 38, padded to 40 so that the fixed information is aligned to 4 bytes.
    for (std::size_t i = 0; i < 16; ++i)
        put16(s, info + 6 + i * 2, i < 15 ? static_cast<std::uint32_t>(shape.key[i]) : 0);
    const std::size_t fixed = info + 40;
    put32(s, fixed, shape.fixedSignature);
    put32(s, fixed + 4, 0x10000);
    put32(s, fixed + 8, (static_cast<std::uint32_t>(shape.version[0]) << 16) | shape.version[1]);
    put32(s, fixed + 12, (static_cast<std::uint32_t>(shape.version[2]) << 16) | shape.version[3]);
    put32(s, fixed + 16, 0x00070007); // the product version differs on purpose
    return s;
}

// One to four numbers are accepted, each at most 65535, and parts left out count as 0.
TEST(BuildVersion, TextOfTheRunningBuild) {
    struct Case {
        const char* text;
        bool ok;
        BuildVersion v;
    };
    const Case cases[] = {
        {"1.8.8", true, {1, 8, 8, 0}},
        {"1.8.8.3", true, {1, 8, 8, 3}},
        {"2", true, {2, 0, 0, 0}},
        {"65535.0.1", true, {65535, 0, 1, 0}},
        {"65536.0.0", false, {}},
        {"1.8.8.0.1", false, {}},
        {"1..8", false, {}},
        {"1.8.", false, {}},
        {".1", false, {}},
        {"", false, {}},
        {"1.8.8-beta", false, {}},
        {"v1.8.8", false, {}},
    };
    for (const Case& c : cases) {
        // Filled with nines so that a part left unwritten is noticed: "2" must set the other three
        // to 0. After a failure the value is not checked.
        BuildVersion v{9, 9, 9, 9};
        EXPECT_EQ(parseBuildVersion(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.v) << c.text;
        }
    }
}

TEST(BuildVersion, Ordering) {
    struct Case {
        BuildVersion a, b;
        int order;
    };
    const Case cases[] = {
        {{1, 9, 0, 0}, {1, 8, 8, 0}, 1},  {{1, 8, 8, 0}, {1, 8, 8, 0}, 0},
        {{1, 8, 7, 0}, {1, 8, 8, 0}, -1}, {{1, 8, 8, 1}, {1, 8, 8, 0}, 1},
        {{1, 10, 0, 0}, {1, 9, 9, 9}, 1}, {{0, 65535, 65535, 65535}, {1, 0, 0, 0}, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compareBuildVersions(c.a, c.b), c.order) << buildVersionText(c.a);
        EXPECT_EQ(compareBuildVersions(c.b, c.a), -c.order) << buildVersionText(c.a);
    }
    EXPECT_EQ(buildVersionText({1, 9, 0, 0}), "1.9.0.0");
}

TEST(BuildVersion, FileVersionOfAnImage) {
    BuildVersion v{};
    ASSERT_TRUE(readImageFileVersion(makeImage({}), v));
    EXPECT_EQ(v, (BuildVersion{1, 9, 0, 0}));

    ImageShape pe32;
    pe32.pe32Plus = false;
    pe32.version = {1, 8, 7, 5};
    ASSERT_TRUE(readImageFileVersion(makeImage(pe32), v));
    EXPECT_EQ(v, (BuildVersion{1, 8, 7, 5}));

    ImageShape named;
    named.namedEntryFirst = true;
    ASSERT_TRUE(readImageFileVersion(makeImage(named), v));
    EXPECT_EQ(v, (BuildVersion{1, 9, 0, 0}));
}

TEST(BuildVersion, ImagesWithoutAReadableVersion) {
    struct Case {
        const char* what;
        std::string image;
    };
    ImageShape noVersion;
    noVersion.resourceType = 3; // an icon only
    ImageShape otherKey;
    otherKey.key = u"VS_VERSION_INFX";
    ImageShape badSignature;
    badSignature.fixedSignature = 0xFEEF04BC;
    ImageShape shortValue;
    shortValue.valueLength = 20;
    std::string notPe = makeImage({});
    notPe[0x41] = 'X';
    std::string noResources = makeImage({});
    // Clears the address of directory 2: optional header at 0x44 + 20, count at 108, then 4 and
    // two entries of 8. The 108 fits just the PE32+ shape.
    put32(noResources, 0x44 + 20 + 108 + 4 + 16, 0);
    std::string fewDirectories = makeImage({});
    // The resource entry's bytes are still there, but a count of 2 covers directories 0 and 1
    // alone.
    put32(fewDirectories, 0x44 + 20 + 108, 2);
    std::string outsideSections = makeImage({});
    put32(outsideSections, 0x44 + 20 + 108 + 4 + 16, 0x9000);
    const Case cases[] = {
        {"empty", ""},
        {"not an image", "MZ just text"},
        {"no PE signature", notPe},
        {"no resource directory", noResources},
        {"too few directories", fewDirectories},
        {"resources outside every section", outsideSections},
        {"no version resource", makeImage(noVersion)},
        {"another key", makeImage(otherKey)},
        {"bad fixed-info signature", makeImage(badSignature)},
        {"value too short", makeImage(shortValue)},
    };
    for (const Case& c : cases) {
        BuildVersion v{};
        EXPECT_FALSE(readImageFileVersion(c.image, v)) << c.what;
    }
}

// Cut anywhere or changed in any byte, the image is read without reading
// past its end (the sanitizers watch).
TEST(BuildVersion, DamagedImagesAreReadSafely) {
    const std::string image = makeImage({});
    BuildVersion v{};
    // The last byte read is the end of the fixed file information.
    const std::size_t used = 0x200 + 0x80 + 40 + 52;
    // Even a cut in the last bytes, well after the file version, must fail: the whole fixed
    // information has to be present.
    for (std::size_t n = 0; n < used; ++n)
        EXPECT_FALSE(readImageFileVersion(image.substr(0, n), v)) << n;
    EXPECT_TRUE(readImageFileVersion(image.substr(0, used), v));
    for (std::size_t i = 0; i < image.size(); ++i) {
        for (unsigned char value : {0x00, 0x7F, 0x80, 0xFF}) {
            std::string changed = image;
            changed[i] = static_cast<char>(value);
            // The result is ignored, because a change in padding, for instance, leaves the version
            // readable.
            readImageFileVersion(changed, v);
        }
    }
}

} // namespace
