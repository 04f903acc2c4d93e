/*
 * Checks the rules for taking text and links out of a chat message and for bringing pasted text,
 * pictures and files into a conversation. The tests hand plain values to the functions and compare
 * what comes back, so no clipboard or window takes part. Picture bytes are built in memory: dib
 * lays out a bitmap header through put32 and put16, and dibLayout has to find the size and the
 * pixels in it again. PNG data is written out by hand for pngSize and pngFileLength.
 */
#include "ui/chat/chat_transfer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace zel;

namespace {

// Sets displayText alone and leaves the other fields at their defaults, so the menu and the copied
// text in these tests follow from the shown text.
ChatMessage messageWith(const wchar_t* text) {
    ChatMessage m;
    m.displayText = text;
    return m;
}

TEST(ChatTransfer, TheMenuOffersCopyAndTheLinkOnlyWhenThereIsOne) {
    using Menu = std::vector<ChatMenuEntry>;
    const Menu copy{{kChatCopyCommand, L"复制(&C)"}};
    const Menu both{{kChatCopyCommand, L"复制(&C)"}, {kChatCopyLinkCommand, L"复制链接(&L)"}};
    EXPECT_EQ(chatMessageMenu(messageWith(L"你好")), copy);
    EXPECT_EQ(chatMessageMenu(messageWith(L"[文件] report.pdf · 1.50 MB")), copy);
    EXPECT_EQ(chatMessageMenu(messageWith(L"file:///C:/x.exe")), copy);
    EXPECT_EQ(chatMessageMenu(messageWith(L"看 https://a.cn")), both);
    // Copying takes the text as shown, the placeholder of an attachment included.
    EXPECT_EQ(chatCopyText(messageWith(L"[文件] report.pdf · 1.50 MB")),
              L"[文件] report.pdf · 1.50 MB");

    // The second argument of chatChosenLink counts links from zero in text order, so 1 is the
    // https one. An index outside the list, whether -1 or 7, falls back to the first link, and a
    // text without links gives an empty string.
    const wchar_t* two = L"http://a.cn 与 https://b.cn/x";
    EXPECT_EQ(chatChosenLink(two, 1), L"https://b.cn/x");
    EXPECT_EQ(chatChosenLink(two, -1), L"http://a.cn"); // not on a link: the first
    EXPECT_EQ(chatChosenLink(two, 7), L"http://a.cn");
    EXPECT_EQ(chatChosenLink(L"没有链接", 0), L"");
}

// Files win over everything else, and text wins over a picture, so a clipboard holding both a text
// and its rendering as a picture is pasted as text. An empty clipboard counts as text too.
TEST(ChatTransfer, WhatAPasteIsTakenFor) {
    struct Case {
        bool files, picture, text;
        PasteKind kind;
    };
    const Case cases[] = {
        {false, false, true, PasteKind::Text},    {false, false, false, PasteKind::Text},
        {false, true, false, PasteKind::Picture}, {false, true, true, PasteKind::Text},
        {true, false, false, PasteKind::Files},   {true, true, true, PasteKind::Files},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pasteKindFor(c.files, c.picture, c.text), c.kind)
            << c.files << c.picture << c.text;
}

// Writes v with its lowest byte first, as bitmap headers need: 124 becomes 7C 00 00 00. The string
// must already hold at + 4 bytes, since indexing doesn't grow it.
void put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i) & 0xFF);
}
void put16(std::string& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}

// A bitmap info header (or a larger one) followed by `extra` bytes.
std::string dib(std::uint32_t headerSize, std::int32_t w, std::int32_t h, int bits,
                std::uint32_t compression, std::size_t extra, std::uint32_t colorsUsed = 0) {
    // The zero fill leaves each header field not set below at 0. The last write ends at byte 36,
    // so headerSize + extra must be at least that.
    std::string b(headerSize + extra, '\0');
    put32(b, 0, headerSize);
    // The cast keeps the bits of a negative number: a height of -2 is stored as FE FF FF FF, which
    // marks rows that run from the top down.
    put32(b, 4, static_cast<std::uint32_t>(w));
    put32(b, 8, static_cast<std::uint32_t>(h));
    put16(b, 12, 1);
    put16(b, 14, static_cast<std::uint32_t>(bits));
    put32(b, 16, compression);
    put32(b, 32, colorsUsed);
    return b;
}

TEST(ChatTransfer, ABitmapIsTakenOnlyWhenAllItsRowsAreThere) {
    struct Case {
        std::string bytes;
        bool ok;
        int width, height;
        std::size_t offset, pixels;
    };
    // The older 12-byte header has 16-bit fields at other offsets, so dib can't build it. Pixels
    // start at 12 + 6 = 18, and two rows of 3 bits, each padded to 4 bytes, make 8.
    std::string core(12 + 2 * 3 + 4 * 2, '\0'); // 1 bit, 3 x 2, two colours of three bytes
    put32(core, 0, 12);
    put16(core, 4, 3);
    put16(core, 6, 2);
    put16(core, 8, 1);
    put16(core, 10, 1);
    // The offset is the header plus any masks and colour table; the pixel size is the padded row
    // times the height without its sign. At 24 bits, 3 pixels take 9 bytes, padded to 12, and two
    // rows make 24. With 8 bits and no colour count the table has 256 entries of 4 bytes, so
    // pixels start at 1064.
    const Case cases[] = {
        {dib(40, 3, 2, 24, 0, 2 * 12), true, 3, 2, 40, 24},    // rows padded to 12 bytes
        {dib(40, 3, -2, 24, 0, 2 * 12), true, 3, 2, 40, 24},   // top-down rows
        {dib(40, 3, 2, 24, 0, 2 * 12 - 1), false, 0, 0, 0, 0}, // one byte short
        {dib(40, 2, 2, 32, 3, 12 + 16), true, 2, 2, 52, 16},   // three masks after the header
        {dib(124, 2, 2, 32, 3, 16), true, 2, 2, 124, 16},      // the masks inside a v5 header
        {dib(40, 4, 1, 8, 0, 256 * 4 + 4), true, 4, 1, 40 + 1024, 4},
        {dib(40, 4, 1, 8, 0, 2 * 4 + 4, 2), true, 4, 1, 48, 4},     // two colours used
        {dib(40, 4, 1, 8, 0, 4 * 300 + 4, 300), false, 0, 0, 0, 0}, // more colours than 8 bits hold
        {dib(40, 4, 1, 8, 1, 2000), false, 0, 0, 0, 0},             // run-length compressed
        {dib(40, 4, 1, 24, 4, 2000), false, 0, 0, 0, 0},            // a JPEG inside
        {dib(40, 4, 1, 7, 0, 2000), false, 0, 0, 0, 0},
        {dib(40, 0, 1, 24, 0, 2000), false, 0, 0, 0, 0},
        {dib(40, 1, 0, 24, 0, 2000), false, 0, 0, 0, 0},
        {dib(40, 0x7FFFFFFF, 0x7FFFFFFF, 32, 0, 64), false, 0, 0, 0, 0},
        {dib(40, 1, static_cast<std::int32_t>(0x80000000u), 24, 0, 64), false, 0, 0, 0, 0},
        {dib(64, 1, 1, 24, 0, 0).substr(0, 40), false, 0, 0, 0, 0}, // header longer than the bytes
        {core, true, 3, 2, 18, 8},
        {std::string("\x28\0\0", 3), false, 0, 0, 0, 0},
        {std::string(), false, 0, 0, 0, 0},
    };
    int i = 0;
    for (const Case& c : cases) {
        const std::optional<DibLayout> l = dibLayout(c.bytes);
        // Stops the test on a mismatch, so the fields below are compared just for accepted
        // bitmaps; the zeros in the refused rows are fillers.
        ASSERT_EQ(l.has_value(), c.ok) << "case " << i;
        if (l) {
            EXPECT_EQ(l->size, (PictureSize{c.width, c.height})) << "case " << i;
            EXPECT_EQ(l->pixelsOffset, c.offset) << "case " << i;
            EXPECT_EQ(l->pixelsSize, c.pixels) << "case " << i;
        }
        ++i;
    }
}

TEST(ChatTransfer, APngsSizeComesFromItsHeaderAndLargePicturesAreRefused) {
    // The length 24 is given because the literal holds zero bytes that would otherwise end it.
    // Width and height are the last eight bytes, highest byte first: 00 00 20 00 is 8192.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x20\0\0\0\x10\0", 24);
    EXPECT_EQ(pngSize(png), (PictureSize{8192, 4096}));
    EXPECT_FALSE(pngSize(png.substr(0, 23)));
    std::string wrong = png;
    wrong[1] = 'Q';
    EXPECT_FALSE(pngSize(wrong));
    std::string huge = png;
    // Byte 16 is the top byte of the width, which becomes 0x80002000, beyond the 31 bits PNG
    // permits.
    huge[16] = '\x80';
    EXPECT_FALSE(pngSize(huge));

    // The clipboard's block ends after IEND and its checksum; a broken chain keeps it all.
    std::string file = png + std::string(13 - 8 + 4, 'c'); // the rest of IHDR and its checksum
    file += std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    // 24 + 9 + 12 = 45 bytes. The filler also fills the place of the IHDR checksum, so the length
    // has to come from following the chunk lengths, not from verifying checksums.
    const std::size_t length = file.size();
    EXPECT_EQ(pngFileLength(file + std::string(100, '\0')), length);
    EXPECT_EQ(pngFileLength(file), length);
    EXPECT_EQ(pngFileLength(file.substr(0, length - 1)), length - 1);
    EXPECT_EQ(pngFileLength(png), png.size());
    // A chunk length of 0xFFFFFFFF must not wrap around when added to the position; the chain
    // counts as broken and all 16 bytes are kept.
    EXPECT_EQ(pngFileLength(std::string("\x89PNG\r\n\x1a\n\xff\xff\xff\xffIHDR", 16)), 16u);

    EXPECT_TRUE(pastedPictureAllowed({8192, 8192}));
    EXPECT_TRUE(pastedPictureAllowed({1, 1}));
    EXPECT_FALSE(pastedPictureAllowed({8193, 10}));
    EXPECT_FALSE(pastedPictureAllowed({10, 8193}));
    EXPECT_FALSE(pastedPictureAllowed({0, 10}));
}

TEST(ChatTransfer, AListOfFilesTurnsIntoPicturesAndFilesOrARefusal) {
    using K = AttachmentKind;
    // The ending decides the kind, whatever its case. A dot in a folder name is no ending, so
    // C:\a.b\photo is a file, and a GIF also goes as a file.
    const std::vector<OfferedFile> files{
        {L"C:\\图\\截图.PNG", false}, {L"C:\\docs\\report.pdf", false}, {L"C:\\a.b\\photo", false},
        {L"D:\\x\\动图.gif", false},  {L"D:\\x\\pic.WebP", false},      {L"D:\\x\\p.jpeg", false}};
    FileBatch b = planFileBatch(files, true);
    EXPECT_EQ(b.refusal, L"");
    EXPECT_EQ(b.question, L"发送 6 个文件？");
    const std::vector<FileBatchItem> items{
        {L"C:\\图\\截图.PNG", K::Picture}, {L"C:\\docs\\report.pdf", K::File},
        {L"C:\\a.b\\photo", K::File},      {L"D:\\x\\动图.gif", K::File},
        {L"D:\\x\\pic.WebP", K::Picture},  {L"D:\\x\\p.jpeg", K::Picture}};
    EXPECT_EQ(b.items, items);

    b = planFileBatch({{L"C:\\a.txt", false}}, true);
    EXPECT_EQ(b.question, L"发送 1 个文件？");

    struct Refusal {
        std::vector<OfferedFile> files;
        bool open;
        const wchar_t* text;
    };
    // A missing conversation is reported before a folder, as the third row shows. One folder
    // refuses the whole batch, even beside a good file, and its name is shown without the trailing
    // backslash.
    const Refusal refusals[] = {
        {{{L"C:\\a.txt", false}}, false, L"请先打开一个会话"},
        {{{L"C:\\a.txt", false}, {L"C:\\照片\\", true}}, true, L"不能发送文件夹：照片"},
        {{{L"C:\\课件", true}}, false, L"请先打开一个会话"},
        {{{L"C:\\课件", true}}, true, L"不能发送文件夹：课件"},
    };
    for (const Refusal& r : refusals) {
        b = planFileBatch(r.files, r.open);
        EXPECT_EQ(b.refusal, r.text);
        EXPECT_EQ(b.question, L"");
        EXPECT_TRUE(b.items.empty());
    }
    // An empty list is neither refused nor asked about, so an empty refusal alone doesn't mean
    // there is something to send.
    b = planFileBatch({}, true);
    EXPECT_EQ(b.refusal, L"");
    EXPECT_EQ(b.question, L"");

    EXPECT_EQ(batchItemNotice("big.zip", "文件超过 20MB 限制"), "big.zip：文件超过 20MB 限制");
}

// Each kind needs its own identity: a group needs none, p2p needs the second field and a room the
// third. A room with just the second field filled stays closed.
TEST(ChatTransfer, AConversationIsOpenWithItsIdentity) {
    EXPECT_TRUE(chatConversationOpen({"group", "", ""}));
    EXPECT_TRUE(chatConversationOpen({"p2p", "王芳", ""}));
    EXPECT_FALSE(chatConversationOpen({"p2p", "", ""}));
    EXPECT_TRUE(chatConversationOpen({"room", "", "r1"}));
    EXPECT_FALSE(chatConversationOpen({"room", "王芳", ""}));
}

} // namespace
