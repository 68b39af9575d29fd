/*
 * Registers archives with a PakInterface and checks how it serves their entries: whole reads,
 * seeks, character and line input, name normalization, wildcard searches, whole-file reads and the
 * refusal of damaged files. Archives come from the pak writer, or from WriteRaw when a test needs
 * bytes the writer would never produce. SetUp gives each test an empty folder named after it.
 * TearDown clears the process-wide reader's archives before deleting that folder, so nothing one
 * test registers reaches the next. Most tests use the fixture's own reader mPak; the XML and
 * whole-file tests register with Vesk::gPakInterface, the reader XMLParser and PakReadWholeFile
 * are seen here to consult.
 */
#include "resources/PakInterface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pak/PakWriter.h"
#include "platform/FileSystem.h"
#include "resources/FontData.h"
#include "resources/XMLParser.h"

namespace {

using vesk_tools::PakEntry;

// Copies each character as one byte, so a string built with an explicit length keeps its embedded
// NULs, as the UTF-16 test needs.
std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

class PakInterfaceTest : public testing::Test {
protected:
    void SetUp() override {
        // Naming the folder after the test keeps tests apart in the shared temporary directory;
        // removing it first drops anything left by an earlier run that stopped before TearDown.
        mDir = testing::TempDir() + "/pak_" +
               testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(mDir);
        std::filesystem::create_directories(mDir);
    }
    void TearDown() override {
        // Two cases register archives with the process's reader.
        Vesk::gPakInterface->RemovePakFiles();
        std::filesystem::remove_all(mDir);
    }

    // A write failure is recorded without stopping the test and the path is returned anyway, so
    // the caller's ASSERT on AddPakFile is what ends the test.
    std::string WritePak(const std::string& name, const std::vector<PakEntry>& entries) {
        const std::string path = mDir + "/" + name;
        std::string error;
        EXPECT_TRUE(vesk_tools::WritePak(path, entries, error)) << error;
        return path;
    }

    // Takes an archive's plain bytes and XORs each with kScrambleByte before writing, so callers
    // edit unscrambled fields and the file on disk carries the scrambled form.
    std::string WriteRaw(const std::string& name, std::vector<uint8_t> plain) {
        for (uint8_t& byte : plain) {
            byte ^= PakInterface::kScrambleByte;
        }
        const std::string path = mDir + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(plain.data()), std::streamsize(plain.size()));
        return path;
    }

    // With element size 1, Read's count is a byte count, which trims the 4096-byte buffer to what
    // the entry held; every entry these tests read is far shorter than that.
    std::string ReadAll(PakFileHandle* handle) {
        std::string out(4096, '\0');
        out.resize(mPak.Read(out.data(), 1, out.size(), handle));
        return out;
    }

    std::string mDir;
    PakInterface mPak;
};

// Three entries cover the edges: all 256 byte values, an empty body, and text mixing CRLF and LF
// endings. The third PakEntry field is what the search test reads back as lastWriteTime.
TEST_F(PakInterfaceTest, EveryEntryRoundTripsThroughEveryReadOperation) {
    std::vector<uint8_t> binary;
    for (int i = 0; i < 256; ++i) {
        binary.push_back(static_cast<uint8_t>(i));
    }
    const std::vector<PakEntry> entries = {
        {"images/logo.png", binary, 0x01D0000012345678ULL},
        {"empty.txt", {}, 7},
        {"properties/default.xml", Bytes("one\r\ntwo\nthree"), 9},
    };
    ASSERT_TRUE(mPak.AddPakFile(WritePak("a.pak", entries)));

    for (const PakEntry& entry : entries) {
        PakFileHandle* h = mPak.Open(entry.name, "rb");
        ASSERT_NE(h, nullptr) << entry.name;
        EXPECT_EQ(ReadAll(h), std::string(entry.data.begin(), entry.data.end()));
        // After a full Read the handle stands at the end, so character and line input both report
        // end of file, as -1 and nullptr.
        EXPECT_TRUE(mPak.AtEnd(h));
        EXPECT_EQ(mPak.GetChar(h), -1);
        char line[8];
        EXPECT_EQ(mPak.GetLine(line, sizeof(line), h), nullptr);

        // Origin 2 counts back from the end, so offset 0 lands on the entry's size; Seek returns 0
        // on success, as fseek does.
        EXPECT_EQ(mPak.Seek(h, 0, 2), 0);
        EXPECT_EQ(mPak.Tell(h), long(entry.data.size()));
        mPak.Seek(h, 0, 0);
        std::string chars;
        // On an archive entry GetChar skips every '\r' byte, even under "rb" and even the 0x0D
        // inside the binary entry, while Read returns them all; that is why the expected text has
        // them erased.
        for (int c; (c = mPak.GetChar(h)) >= 0;) {
            chars.push_back(char(c));
            if (c == 'e') {  // a step back reads the same byte again
                EXPECT_EQ(mPak.UngetChar(c, h), c);
                EXPECT_EQ(mPak.GetChar(h), 'e');
            }
        }
        std::string expected(entry.data.begin(), entry.data.end());
        std::erase(expected, '\r');
        EXPECT_EQ(chars, expected);
        EXPECT_EQ(mPak.Close(h), 0);
    }

    // A 5-byte buffer takes at most 4 characters plus the terminator: "one\r\n" arrives as "one\n"
    // with the CR dropped, and "three" is split into "thre" and "e".
    PakFileHandle* h = mPak.Open("properties/default.xml", "r");
    char line[5];
    std::vector<std::string> lines;
    while (mPak.GetLine(line, sizeof(line), h) != nullptr) {
        lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"one\n", "two\n", "thre", "e"}));
    EXPECT_EQ(mPak.GetLine(line, 0, h), nullptr);
    mPak.Close(h);

    // Removed, the archive serves nothing more.
    mPak.RemovePakFiles();
    EXPECT_EQ(mPak.Open("images/logo.png", "rb"), nullptr);
}

// The archive holds the name only as "IMAGES\\LOGO.PNG", and every request below must reduce to
// that key: letters are upper-cased, '/' becomes '\\', repeated separators collapse, each ".."
// removes the component before it, and the working-folder prefix of an absolute request is
// dropped.
TEST_F(PakInterfaceTest, RequestsFindTheirEntryWhateverTheirSpelling) {
    ASSERT_TRUE(mPak.AddPakFile(WritePak("a.pak", {{"IMAGES\\LOGO.PNG", Bytes("png"), 0}})));
    const std::string cwd = platform::fs::CurrentDirectory();
    for (const std::string& request : std::vector<std::string>{
             "Images\\Logo.png", "images/logo.png", cwd + "/IMAGES\\\\LOGO.PNG", "images//logo.png",
             "x/../images/logo.png", "a\\b\\..\\..\\Images\\LOGO.png",
             "Images/x/y/../../logo.png"}) {
        PakFileHandle* h = mPak.Open(request, "rT");
        ASSERT_NE(h, nullptr) << request;
        EXPECT_EQ(ReadAll(h), "png");
        mPak.Close(h);
    }
    // Traced: "a\\b\\..\\c" loses "b" along with its "..", giving "A\\C"; with nothing left before
    // "c", no separator leads. A doubled leading separator collapses to one, and a "." component
    // stays as it is.
    EXPECT_EQ(PakInterface::NormalizePath("a\\b\\..\\c"), "A\\C");
    EXPECT_EQ(PakInterface::NormalizePath("a\\..\\c"), "C");
    EXPECT_EQ(PakInterface::NormalizePath("\\\\lead/.\\x"), "\\LEAD\\.\\X");
    // Only ASCII letters change case; the byte 0xE9 passes through untouched.
    EXPECT_EQ(PakInterface::UpperCase("a-z\xE9"), "A-Z\xE9");
    // Writing never consults the archives.
    EXPECT_EQ(mPak.Open("no_such_folder/../images/logo.png", "wb"), nullptr);
}

// Origin 0 counts from the start, 1 from the current position and 2 back from the end, and every
// result is clamped to 0..10 while Seek still returns 0. Traced: 10−4 = 6, 10−0 = 10, 3, 3+2 = 5,
// 5−9 clamps to 0, 99 clamps to 10, 10+1 clamps to 10, 10+2^62 clamps without wrapping, and the
// unknown origin 7 leaves 10 here.
TEST_F(PakInterfaceTest, SeekClampsIntoTheEntryAndReadCountsWholeElements) {
    ASSERT_TRUE(mPak.AddPakFile(WritePak("a.pak", {{"ten", Bytes("0123456789"), 0}})));
    PakFileHandle* h = mPak.Open("TEN", "rb");
    const struct {
        long offset;
        int origin;
        long position;
    } seeks[] = {{4, 2, 6},   {0, 2, 10},  {3, 0, 3},         {2, 1, 5}, {-9, 1, 0},
                 {99, 0, 10}, {-1, 2, 10}, {1L << 62, 1, 10}, {5, 7, 10}};
    for (const auto& s : seeks) {
        EXPECT_EQ(mPak.Seek(h, s.offset, s.origin), 0);
        EXPECT_EQ(mPak.Tell(h), s.position) << s.offset << " " << s.origin;
    }
    mPak.Seek(h, 0, 0);
    // At position 0 there is nothing to step back over: UngetChar returns the character, but the
    // position stays 0 and the later Read shows no 'x'.
    EXPECT_EQ(mPak.UngetChar('x', h), 'x');
    EXPECT_EQ(mPak.Tell(h), 0);
    char buffer[12] = {};
    // Three 4-byte elements ask for 12 bytes, but only 10 remain. Read counts 2 whole elements,
    // yet the buffer shows all 10 bytes copied, the partial third included. Element size 0 reads
    // nothing.
    EXPECT_EQ(mPak.Read(buffer, 4, 3, h), 2u);
    EXPECT_EQ(std::string(buffer), "0123456789");
    EXPECT_EQ(mPak.Read(buffer, 0, 3, h), 0u);
    mPak.Close(h);
}

// Each damaged file is one edit or one cut of a valid two-entry archive. Its refusal must be
// whole: its "b" is never served, and the earlier archive's "keep" still reads "old".
TEST_F(PakInterfaceTest, DamagedArchivesAreRefusedWholeWithTheirName) {
    ASSERT_TRUE(mPak.AddPakFile(WritePak("good.pak", {{"keep", Bytes("old"), 0}})));
    std::vector<uint8_t> valid;
    std::string error;
    ASSERT_TRUE(
        vesk_tools::BuildPak({{"keep", Bytes("new"), 0}, {"b", Bytes("bb"), 0}}, valid, error));
    // BuildPak's output is XORed here and again by WriteRaw, so the files carry the bytes BuildPak
    // made, while with() edits their unscrambled form.
    for (uint8_t& byte : valid) {
        byte ^= PakInterface::kScrambleByte;
    }
    const auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> copy = valid;
        copy[at] = value;
        return copy;
    };
    // The first 8 bytes alone, which the end of the test shows are accepted as an archive with no
    // entries.
    const std::vector<uint8_t> head(valid.begin(), valid.begin() + 8);
    const struct {
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {with(0, 0xC1), "not a resource archive"},
        {with(4, 1), "unknown version 1"},
        {{valid.begin(), valid.begin() + 6}, "the header runs past the end of the file"},
        {{valid.begin(), valid.begin() + 12}, "an entry name runs past the end of the file"},
        {{valid.begin(), valid.begin() + 16}, "the directory runs past the end of the file"},
        {{valid.begin(), valid.end() - 1}, "entry data runs past the end of the file"},
        {with(17, 0x80), "an entry size is out of range"},
        {{0xC0, 0x4A}, "not a resource archive"},
    };
    for (const auto& c : cases) {
        const std::string path = WriteRaw("bad.pak", c.bytes);
        EXPECT_FALSE(mPak.AddPakFile(path));
        // The message names the file's path and its reason, and adding the bad archive leaves
        // earlier ones untouched.
        EXPECT_EQ(mPak.GetErrorText(), "Resource archive '" + path + "' refused: " + c.reason);
        EXPECT_EQ(mPak.Open("b", "rb"), nullptr);
        PakFileHandle* h = mPak.Open("keep", "rb");
        EXPECT_EQ(ReadAll(h), "old");
        mPak.Close(h);
    }
    // A file that cannot be opened is refused the same way, with "cannot be opened" as its reason.
    EXPECT_FALSE(mPak.AddPakFile(mDir + "/missing.pak"));
    EXPECT_NE(mPak.GetErrorText().find("missing.pak' refused: cannot be opened"),
              std::string::npos);

    // Without its end flag the directory ends with the file; a later archive's entry wins.
    EXPECT_TRUE(mPak.AddPakFile(WriteRaw("noend.pak", head)));
    // An archive added later takes precedence, so "keep" now reads "new" rather than "old".
    ASSERT_TRUE(mPak.AddPakFile(WriteRaw("newer.pak", valid)));
    PakFileHandle* h = mPak.Open("keep", "rb");
    EXPECT_EQ(ReadAll(h), "new");
    mPak.Close(h);
}

// Entries match the pattern ignoring case. They come back as their last component in the entry's
// own spelling, ordered by normalized key: "A.png" comes before "b.png" though it was added after
// it. Disk matches follow once the archive's are used up.
TEST_F(PakInterfaceTest, SearchListsArchiveKeysInOrderBeforeTheDisk) {
    ASSERT_TRUE(mPak.AddPakFile(WritePak("a.pak", {{"Images/b.png", Bytes("bb"), 42},
                                                   {"images/A.png", Bytes("a"), 42},
                                                   {"images/sub/c.jpg", {}, 0},
                                                   {"sounds/x.ogg", {}, 0}})));
    std::filesystem::create_directories(mDir + "/Images");
    // Five bytes, so the disk result's size can be told apart from the archive entries'.
    std::ofstream(mDir + "/Images/disk.png") << "12345";
    // Relative patterns reach the disk from the working folder.
    const std::string before = platform::fs::CurrentDirectory();
    ASSERT_TRUE(platform::fs::SetCurrentDirectory(mDir));

    platform::fs::FindFileData data;
    PakFindData* search = mPak.FindFirst("images\\*.png", &data);
    ASSERT_NE(search, nullptr);
    std::vector<std::string> names{data.fileName};
    // The first result is the archive's A.png, with its 1-byte size and the 42 given as the
    // entry's third field.
    EXPECT_EQ(data.fileSizeLow, 1u);
    EXPECT_EQ(data.lastWriteTime, 42u);
    while (mPak.FindNext(search, &data)) {
        names.push_back(data.fileName);
    }
    platform::fs::SetCurrentDirectory(before);
    // The disk's names keep their spelling and come last.
    EXPECT_EQ(names, (std::vector<std::string>{"A.png", "b.png", "disk.png"}));
    // The loop leaves data holding the last result, the disk file: its 5 bytes and no attributes
    // set.
    EXPECT_EQ(data.fileSizeLow, 5u);
    EXPECT_EQ(data.attributes, 0u);
    EXPECT_TRUE(mPak.FindClose(search));

    // AB*BC style: head and tail are matched at their own ends; no '*' means disk only.
    search = mPak.FindFirst("IMAGES\\*", &data);
    names = {data.fileName};
    while (mPak.FindNext(search, &data)) {
        names.push_back(data.fileName);
    }
    // The '*' spans separators, so "images/sub/c.jpg" matches and is listed as "c.jpg", while
    // "sounds/x.ogg" fails the head. No disk name appears because the working folder was restored,
    // so the relative pattern no longer reaches mDir.
    EXPECT_EQ(names, (std::vector<std::string>{"A.png", "b.png", "c.jpg"}));
    mPak.FindClose(search);
    // Without a '*' the archive is not searched, and the relative path finds nothing on disk, so
    // even the archive's own A.png yields nullptr.
    EXPECT_EQ(mPak.FindFirst("images\\A.png", &data), nullptr);

    // With no archive match the search starts on the disk.
    search = mPak.FindFirst(mDir + "/images/*.png", &data);
    ASSERT_NE(search, nullptr);
    // The lower-case "images" still finds the folder "Images" on disk, and disk.png is the only
    // match.
    EXPECT_EQ(data.fileName, "disk.png");
    EXPECT_FALSE(mPak.FindNext(search, &data));
    mPak.FindClose(search);
}

// The file on disk is "properties/default.xml", but the request uses backslashes and other case
// and must still find it. "r" and "rt" drop the CR and "rb" keeps it: on disk, GetChar follows the
// mode, unlike on archive entries.
TEST_F(PakInterfaceTest, DiskFilesAreFoundIgnoringCaseAndTextModesDropCarriageReturns) {
    std::filesystem::create_directories(mDir + "/properties");
    std::ofstream(mDir + "/properties/default.xml", std::ios::binary) << "a\r\nb";
    const std::string request = mDir + "\\PROPERTIES\\Default.XML";
    for (const auto& [mode, expected] :
         {std::pair{"r", "a\nb"}, std::pair{"rt", "a\nb"}, std::pair{"rb", "a\r\nb"}}) {
        PakFileHandle* h = mPak.Open(request, mode);
        ASSERT_NE(h, nullptr) << mode;
        std::string chars;
        for (int c; (c = mPak.GetChar(h)) >= 0;) {
            chars.push_back(char(c));
        }
        EXPECT_EQ(chars, expected) << mode;
        EXPECT_TRUE(mPak.AtEnd(h));
        mPak.Close(h);
    }
}

TEST_F(PakInterfaceTest, XmlFilesAreReadFromTheArchiveByteForByte) {
    // UTF-16 units holding 0x0D bytes must not lose them to the carriage-return rule.
    const std::string utf16("\xFF\xFE<\0a\0>\0\x0D\x01<\0/\0a\0>\0", 18);
    // Registered with the process-wide reader, since XMLParser opens its file through it.
    ASSERT_TRUE(Vesk::gPakInterface->AddPakFile(
        WritePak("xml.pak", {{"properties/xmltest.xml", Bytes(utf16), 0}})));
    Vesk::XMLParser parser;
    ASSERT_TRUE(parser.OpenFile("Properties\\XmlTest.xml"));
    Vesk::XMLElement element;
    ASSERT_TRUE(parser.NextElement(&element));
    ASSERT_TRUE(parser.NextElement(&element));
    // The second element's value keeps the 0x0D byte; after the third there are no more, and the
    // parser has not failed.
    EXPECT_EQ(element.mValue, "\x0D");
    ASSERT_TRUE(parser.NextElement(&element));
    EXPECT_FALSE(parser.NextElement(&element));
    EXPECT_FALSE(parser.HasFailed());
}

// The archive entry is found under another spelling. A missing file gives no value and leaves
// error empty, while a file one byte over kMaxWholeFileBytes is refused with "<path>: cannot be
// read", so callers can tell the two apart.
TEST_F(PakInterfaceTest, WholeFilesComeFromTheArchiveFirstAndOversizedOnesAreRefused) {
    ASSERT_TRUE(Vesk::gPakInterface->AddPakFile(
        WritePak("whole.pak", {{"whole/entry.bin", Bytes("archived"), 0}})));
    const std::string large = mDir + "/large.bin";
    std::ofstream(large, std::ios::binary).put('x');
    std::filesystem::resize_file(large, uintmax_t{kMaxWholeFileBytes} + 1);  // sparse

    std::string error;
    const auto entry = PakReadWholeFile("Whole\\Entry.bin", error);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(*entry, Bytes("archived"));
    EXPECT_FALSE(PakReadWholeFile(mDir + "/missing.bin", error).has_value());
    EXPECT_EQ(error, "");
    EXPECT_FALSE(PakReadWholeFile(large, error).has_value());
    EXPECT_EQ(error, large + ": cannot be read");
}

// The manifest, descriptor and width-list readers take their files through the same reader.
TEST_F(PakInterfaceTest, ParsersRefuseOversizedFilesWithTheReadersText) {
    const std::string large = mDir + "/large.txt";
    std::ofstream(large, std::ios::binary).put('x');
    std::filesystem::resize_file(large, uintmax_t{kMaxWholeFileBytes} + 1);  // sparse
    const std::string refused = large + ": cannot be read";

    Vesk::XMLParser parser;
    // The parser passes on the reader's refusal text unchanged; a missing file keeps the parser's
    // own message.
    EXPECT_FALSE(parser.OpenFile(large));
    EXPECT_EQ(parser.GetErrorText(), refused);
    EXPECT_FALSE(parser.OpenFile(mDir + "/missing.xml"));
    EXPECT_EQ(parser.GetErrorText(), "Unable to open file " + mDir + "/missing.xml");

    // LoadLegacy reports failure through its result, and Load only by leaving mInitialized false;
    // either way mError holds the reader's text.
    for (const bool legacy : {false, true}) {
        auto* font = new Vesk::FontData();
        // FontData is reference-counted: the reference taken here is the one Release drops below.
        font->AddRef();
        if (legacy) {
            EXPECT_FALSE(font->LoadLegacy(nullptr, nullptr, large));
        } else {
            font->Load(nullptr, large);
            EXPECT_FALSE(font->mInitialized);
        }
        EXPECT_EQ(font->mError, refused) << legacy;
        font->Release();
    }
}

}  // namespace
