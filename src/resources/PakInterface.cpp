/*
 * Serves file reads either from registered resource archives or from the disk, behind one handle
 * type whose mRecord or mFP says which kind it is. AddPakFile maps an archive, checks its whole
 * header and directory, then files each entry in mPakRecordMap under its upper-cased name. Open
 * normalizes a request with NormalizePath and, for read modes, looks it up there before falling
 * back to fopen. Entry reads descramble bytes straight out of the mapping as they copy them, and
 * directory searches walk the map keys before handing over to the disk search. The free Pak*
 * wrappers route every call through the first PakInterface constructed, or straight to the C
 * library when none is published.
 */
#include "resources/PakInterface.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "platform/Debug.h"
#include "platform/FileSystem.h"
#include "platform/MappedFile.h"
#include "util/ByteReader.h"

namespace {

// The reader the Pak* wrappers forward to. As a pointer initialized to nullptr it is
// constant-initialized, so it is already null when any static PakInterface constructor runs.
PakInterface* gPublished = nullptr;

// Only the ASCII letters a to z change; every other byte, including bytes above 127, passes
// through whatever the locale.
char UpperByte(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Compared without case, so "RB" and "rT" count too; modes such as "r+", "w" or "ab" never reach
// the archives.
bool IsArchiveMode(std::string_view mode) {
    const std::string upper = PakInterface::UpperCase(mode);
    return upper == "R" || upper == "RB" || upper == "RT";
}

// The runtime library knows no 't'; without 'b' the mode is a text mode.
std::string DiskMode(std::string_view mode) {
    std::string out;
    // For example "rt" becomes "r" and "rB" stays "rB".
    for (const char c : mode) {
        if (c != 't' && c != 'T') {
            out.push_back(c);
        }
    }
    return out;
}

// The disk half of Open: null when the path names a folder or fopen fails, otherwise a new handle
// with no record, which the caller frees through Close.
PakFileHandle* OpenDisk(const std::string& path, const std::string& mode) {
    const std::string native = platform::fs::NativePath(path);
    // The C library opens a folder for reading too, and every read of it then fails.
    if (platform::fs::IsDirectory(native)) {
        return nullptr;
    }
    std::FILE* file = std::fopen(native.c_str(), DiskMode(mode).c_str());
    if (file == nullptr) {
        return nullptr;
    }
    // Any mode without 'b' or 'B' counts as text, so "r" and "rt" both turn on carriage-return
    // dropping.
    const bool text = mode.find_first_of("bB") == std::string::npos;
    return new PakFileHandle{nullptr, 0, file, text};
}

// Maps the origins 0, 1 and 2 onto the C library's; any other origin gives -1, which the callers
// report as a failed seek.
int DiskWhence(int origin) {
    return origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
}

// In text mode every carriage return is skipped, not only one before a line feed, so "a\r\rb"
// reads as "ab"; binary handles pass bytes unchanged.
int DiskGetChar(PakFileHandle* handle) {
    int c = std::fgetc(handle->mFP);
    while (handle->mTextMode && c == '\r') {
        c = std::fgetc(handle->mFP);
    }
    return c;
}

// Keeps at most size - 1 bytes and always terminates the buffer; null only when nothing at all was
// read, so a last line without a line feed is still returned.
char* DiskGetLine(char* buffer, int size, PakFileHandle* handle) {
    int stored = 0;
    while (stored < size - 1) {
        const int c = DiskGetChar(handle);
        if (c < 0) {
            break;
        }
        buffer[stored++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    buffer[stored] = '\0';
    return stored == 0 ? nullptr : buffer;
}

// Never negative, even for a position past the size.
int64_t EntryLeft(const PakFileHandle* handle) {
    return std::max<int64_t>(0, handle->mRecord->mSize - handle->mPos);
}

// The entry's first stored byte inside its archive's mapping; mStartPos was made absolute when the
// archive was registered.
const uint8_t* EntryBytes(const PakFileHandle* handle) {
    return handle->mRecord->mCollection->mData + handle->mRecord->mStartPos;
}

// Archive bytes are stored scrambled; this loop is the whole cost of a read.
void Descramble(uint8_t* dest, const uint8_t* src, size_t count) {
    // The scramble byte repeated in all eight bytes of a word, so one XOR descrambles eight bytes
    // at once.
    constexpr uint64_t kKey = 0x0101010101010101ULL * PakInterface::kScrambleByte;
    size_t i = 0;
    // Four words at a time, which the compiler turns into vector operations.
    for (; i + 32 <= count; i += 32) {
        uint64_t words[4];
        std::memcpy(words, src + i, sizeof(words));
        for (uint64_t& word : words) {
            word ^= kKey;
        }
        std::memcpy(dest + i, words, sizeof(words));
    }
    // The remainder, one byte at a time: 70 bytes take two 32-byte rounds and then 6 single bytes.
    for (; i < count; ++i) {
        dest[i] = src[i] ^ PakInterface::kScrambleByte;
    }
}

// Descrambles one byte at a time and skips every carriage return, whatever mode the entry was
// opened in; -1 once the entry's end is reached.
int EntryGetChar(PakFileHandle* handle) {
    const uint8_t* bytes = EntryBytes(handle);
    while (handle->mPos < handle->mRecord->mSize) {
        const uint8_t c = bytes[handle->mPos++] ^ PakInterface::kScrambleByte;
        if (c != '\r') {
            return c;
        }
    }
    return -1;
}

}  // namespace

PakInterface* GetPublishedPakInterface() {
    return gPublished;
}

// Only the first instance publishes itself; later ones work when called directly, but the wrappers
// never see them.
PakInterface::PakInterface() {
    if (gPublished == nullptr) {
        gPublished = this;
    }
}

// Unpublishing lets the wrappers fall back to the disk once the object is gone.
PakInterface::~PakInterface() {
    if (gPublished == this) {
        gPublished = nullptr;
    }
}

std::string PakInterface::UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = UpperByte(c);
    }
    return out;
}

// Example: "data/../images//Foo.png" becomes "IMAGES\FOO.PNG": "DATA\" is cut back when ".."
// follows a separator, and the doubled slash collapses to one.
std::string PakInterface::NormalizePath(std::string_view path) {
    // An absolute path inside the current directory becomes relative to it.
    if ((path.size() >= 2 && path[1] == ':') || (!path.empty() && IsSeparator(path[0]))) {
        const std::string prefix = platform::fs::CurrentDirectory() + "/";
        // An empty current directory gives the prefix "/", which is never treated as a match;
        // characters compare without case, and either separator matches either.
        bool inside = prefix.size() > 1 && path.size() >= prefix.size();
        for (size_t i = 0; inside && i < prefix.size(); ++i) {
            const char a = path[i];
            const char b = prefix[i];
            inside = (IsSeparator(a) && IsSeparator(b)) || UpperByte(a) == UpperByte(b);
        }
        if (inside) {
            path.remove_prefix(prefix.size());
        }
    }

    std::string out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (IsSeparator(c)) {
            if (out.empty() || out.back() != '\\') {
                out.push_back('\\');
            }
        } else if (c == '.' && !out.empty() && out.back() == '\\' && i + 1 < path.size() &&
                   path[i + 1] == '.') {
            // Reached only when ".." follows a separator, so a leading ".." stays in the key:
            // "../x" becomes "..\X".
            out.pop_back();
            const size_t previous = out.rfind('\\');
            // Drops the last name; with no earlier separator the key becomes empty.
            out.resize(previous == std::string::npos ? 0 : previous + 1);
            ++i;
            while (i + 1 < path.size() && IsSeparator(path[i + 1])) {
                ++i;
            }
        } else {
            out.push_back(UpperByte(c));
        }
    }
    return out;
}

// Always returns false, so each refusal is one return statement; the text stays readable through
// GetErrorText until the next AddPakFile or RemovePakFiles.
bool PakInterface::Refuse(const std::string& path, const std::string& reason) {
    mErrorText = "Resource archive '" + path + "' refused: " + reason;
    platform::DebugOutput(mErrorText + "\n");
    return false;
}

// The mapping survives only if the archive is accepted; on every refusal the unique_ptr closes it
// and nothing is registered.
bool PakInterface::AddPakFile(const std::string& path) {
    mErrorText.clear();
    std::unique_ptr<platform::fs::MappedFile> file = platform::fs::MappedFile::Open(path);
    if (file == nullptr) {
        return Refuse(path, "cannot be opened");
    }

    // Every byte is stored scrambled; the checked reader sees the stored bytes.
    constexpr uint32_t kKey32 = 0x01010101u * kScrambleByte;
    Vesk::ByteReader reader(std::span<const uint8_t>(file->Data(), file->Size()));
    // An empty or short file fails this first read and is reported as not an archive.
    const uint32_t magic = reader.U32() ^ kKey32;
    if (reader.Failed() || magic != kMagic) {
        return Refuse(path, "not a resource archive");
    }
    const uint32_t version = reader.U32() ^ kKey32;
    if (reader.Failed()) {
        return Refuse(path, "the header runs past the end of the file");
    }
    if (version != kVersion) {
        return Refuse(path, "unknown version " + std::to_string(version));
    }

    // The whole directory is checked before anything is registered.
    std::vector<PakRecord> records;
    int64_t dataOffset = 0;
    // An archive that ends where a flags byte is due ends its directory there.
    while (!reader.AtEnd() && ((reader.U8() ^ kScrambleByte) & kEndOfDirectory) == 0) {
        // Only the kEndOfDirectory bit of the flags byte is tested; the length is one byte, so a
        // name holds at most 255 bytes.
        const size_t nameLength = reader.U8() ^ kScrambleByte;
        const std::span<const uint8_t> name = reader.Take(nameLength);
        if (reader.Failed()) {
            return Refuse(path, "an entry name runs past the end of the file");
        }
        const uint32_t size = reader.U32() ^ kKey32;
        const uint32_t timeLow = reader.U32() ^ kKey32;
        const uint32_t timeHigh = reader.U32() ^ kKey32;
        if (reader.Failed()) {
            return Refuse(path, "the directory runs past the end of the file");
        }
        if (size > 0x7FFFFFFFu) {
            return Refuse(path, "an entry size is out of range");
        }
        PakRecord record;
        record.mFileName.resize(nameLength);
        for (size_t i = 0; i < nameLength; ++i) {
            record.mFileName[i] = static_cast<char>(name[i] ^ kScrambleByte);
        }
        // The time is stored low word first, as a little-endian u64.
        record.mFileTime = uint64_t{timeHigh} << 32 | timeLow;
        record.mStartPos = dataOffset;
        record.mSize = size;
        // Offsets stay relative to the data area until its start is known: sizes 10, 5 and 7 give
        // starts 0, 10 and 15.
        dataOffset += size;
        records.push_back(std::move(record));
    }

    const auto dataStart = static_cast<int64_t>(reader.Position());
    // Entries follow each other without gaps, so once the sum of sizes fits after the directory
    // every entry lies inside the file.
    if (dataStart + dataOffset > static_cast<int64_t>(file->Size())) {
        return Refuse(path, "entry data runs past the end of the file");
    }

    // A std::list never moves its elements, so the mCollection pointers stored in records stay
    // valid as more archives are added.
    PakCollection& collection = mPakCollectionList.emplace_back();
    collection.mData = file->Data();
    collection.mSize = file->Size();
    collection.mFile = std::move(file);
    for (PakRecord& record : records) {
        record.mCollection = &collection;
        record.mStartPos += dataStart;
        // Assignment rather than insertion, so a later archive's entry replaces an earlier one of
        // the same key; the key is only upper-cased, so an entry is found when its stored name is
        // written as NormalizePath writes requests.
        mPakRecordMap[UpperCase(record.mFileName)] = std::move(record);
    }
    return true;
}

// Records go first, since they point into the collections; clearing the list releases every
// mapping.
void PakInterface::RemovePakFiles() {
    mPakRecordMap.clear();
    mPakCollectionList.clear();
    mErrorText.clear();
}

// An archive handle points at a map node, which stays put as other entries are inserted; it starts
// at position 0 and never uses text mode.
PakFileHandle* PakInterface::Open(const std::string& path, const std::string& mode) {
    if (IsArchiveMode(mode)) {
        const auto it = mPakRecordMap.find(NormalizePath(path));
        if (it != mPakRecordMap.end()) {
            return new PakFileHandle{&it->second, 0, nullptr, false};
        }
    }
    return OpenDisk(path, mode);
}

// Frees either kind of handle; for a disk file the result is fclose's, otherwise 0.
int PakInterface::Close(PakFileHandle* handle) {
    if (handle == nullptr) {
        return -1;
    }
    int result = 0;
    if (handle->mFP != nullptr) {
        result = std::fclose(handle->mFP);
    }
    delete handle;
    return result;
}

int PakInterface::Seek(PakFileHandle* handle, long offset, int origin) {
    if (handle == nullptr) {
        return -1;
    }
    if (handle->mRecord == nullptr) {
        const int whence = DiskWhence(origin);
        return whence < 0 ? -1 : std::fseek(handle->mFP, offset, whence);
    }
    const int64_t size = handle->mRecord->mSize;
    // Entries are below 2 GB, so a bounded offset keeps the sums exact.
    const int64_t bounded = std::clamp<int64_t>(offset, -(int64_t{1} << 40), int64_t{1} << 40);
    int64_t position = handle->mPos;
    if (origin == 0) {
        position = bounded;
    } else if (origin == 1) {
        position += bounded;
    } else if (origin == 2) {
        // From the end the offset counts backward: with size 100, offset 10 gives position 90, and
        // offset -10 gives 110, clamped to 100.
        position = size - bounded;
    }
    // An unknown origin leaves the position where it was and still returns 0.
    handle->mPos = std::clamp<int64_t>(position, 0, size);
    return 0;
}

long PakInterface::Tell(PakFileHandle* handle) {
    if (handle == nullptr) {
        return -1;
    }
    if (handle->mRecord == nullptr) {
        return std::ftell(handle->mFP);
    }
    return static_cast<long>(handle->mPos);
}

// Entry bytes are descrambled straight from the mapping into buffer; no copy of the entry is kept.
size_t PakInterface::Read(void* buffer, size_t elementSize, size_t count, PakFileHandle* handle) {
    if (handle == nullptr || elementSize == 0) {
        return 0;
    }
    if (handle->mRecord == nullptr) {
        return std::fread(buffer, elementSize, count, handle->mFP);
    }
    const auto left = static_cast<size_t>(EntryLeft(handle));
    // count is at most left / elementSize + 1 here, so the product cannot overflow.
    const size_t wanted = count > left / elementSize ? left : elementSize * count;
    Descramble(static_cast<uint8_t*>(buffer), EntryBytes(handle) + handle->mPos, wanted);
    handle->mPos += static_cast<int64_t>(wanted);
    return wanted / elementSize;
}

int PakInterface::GetChar(PakFileHandle* handle) {
    if (handle == nullptr) {
        return -1;
    }
    // Both kinds answer -1 at the end and otherwise the next byte, carriage returns dropped where
    // the handle calls for it.
    return handle->mRecord == nullptr ? DiskGetChar(handle) : EntryGetChar(handle);
}

int PakInterface::UngetChar(int c, PakFileHandle* handle) {
    if (handle == nullptr) {
        return -1;
    }
    if (handle->mRecord == nullptr) {
        return std::ungetc(c, handle->mFP);
    }
    // The byte at the new position is read again from the entry, so c itself is not stored.
    handle->mPos = std::max<int64_t>(0, handle->mPos - 1);
    return c;
}

char* PakInterface::GetLine(char* buffer, int size, PakFileHandle* handle) {
    if (handle == nullptr || buffer == nullptr || size < 1) {
        return nullptr;
    }
    if (handle->mRecord == nullptr) {
        return DiskGetLine(buffer, size, handle);
    }
    // Taken before reading: only a call that starts at the end returns null, so an entry whose
    // last bytes are all carriage returns yields one empty line first.
    const bool atEnd = handle->mPos >= handle->mRecord->mSize;
    int stored = 0;
    while (stored < size - 1) {
        const int c = EntryGetChar(handle);
        if (c < 0) {
            break;
        }
        buffer[stored++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    buffer[stored] = '\0';
    return atEnd && stored == 0 ? nullptr : buffer;
}

bool PakInterface::AtEnd(PakFileHandle* handle) {
    if (handle == nullptr) {
        return true;
    }
    if (handle->mRecord == nullptr) {
        return std::feof(handle->mFP) != 0;
    }
    // True once the position reaches the size, while a disk handle reports its end only after a
    // read has hit it.
    return handle->mPos >= handle->mRecord->mSize;
}

// Example: pattern "IMAGES\*.PNG" gives head "IMAGES\" and rest ".PNG", matching "IMAGES\FOO.PNG"
// and "IMAGES\UI\BAR.PNG" but not "IMAGES\FOO.JPG".
bool PakInterface::FindInArchive(PakFindData* search, platform::fs::FindFileData* out) {
    const std::string& pattern = search->mFindCriteria;
    const size_t star = pattern.find('*');
    if (star == std::string::npos) {
        return false;
    }
    const std::string_view head = std::string_view(pattern).substr(0, star);
    const std::string_view rest = std::string_view(pattern).substr(star + 1);

    // Resuming just after the last key returned visits the matches in key order, each at most
    // once.
    auto it = search->mArchiveStarted ? mPakRecordMap.upper_bound(search->mLastFind)
                                      : mPakRecordMap.begin();
    for (; it != mPakRecordMap.end(); ++it) {
        const std::string& key = it->first;
        if (key.compare(0, head.size(), head) != 0 || key.size() < head.size()) {
            continue;
        }
        // The head and the tail are each tested against their own end of the key.
        const bool tailMatches = rest.empty() || rest == ".*" ||
                                 (key.size() >= rest.size() &&
                                  key.compare(key.size() - rest.size(), rest.size(), rest) == 0);
        if (!tailMatches) {
            continue;
        }

        const PakRecord& record = it->second;
        const std::string_view tail =
            std::string_view(key).substr(key.size() - std::min(rest.size(), key.size()));
        // Marked a folder when the part of the key matched by rest holds a separator; with an
        // empty rest this never happens.
        out->attributes =
            tail.find('\\') != std::string_view::npos ? platform::fs::kFileAttributeDirectory : 0;
        // The reported name is the last component of the stored name, as a disk search reports
        // names.
        const size_t slash = record.mFileName.rfind('\\');
        out->fileName =
            slash == std::string::npos ? record.mFileName : record.mFileName.substr(slash + 1);
        // Entry sizes were checked to be at most 0x7FFFFFFF, so the low 32 bits hold the whole
        // size.
        out->fileSizeLow = static_cast<uint32_t>(record.mSize);
        out->creationTime = record.mFileTime;
        out->lastAccessTime = record.mFileTime;
        out->lastWriteTime = record.mFileTime;
        search->mLastFind = key;
        search->mArchiveStarted = true;
        return true;
    }
    return false;
}

// The pattern is normalized once and kept in the search, so archive matching and the disk search
// both use the upper-cased, backslash form; archive matches come first.
PakFindData* PakInterface::FindFirst(const std::string& pattern, platform::fs::FindFileData* out) {
    if (out == nullptr) {
        return nullptr;
    }
    auto search = std::make_unique<PakFindData>();
    search->mFindCriteria = NormalizePath(pattern);
    if (FindInArchive(search.get(), out)) {
        return search.release();
    }
    search->mSearch = platform::fs::FileSearch::Start(search->mFindCriteria, *out);
    return search->mSearch != nullptr ? search.release() : nullptr;
}

bool PakInterface::FindNext(PakFindData* search, platform::fs::FindFileData* out) {
    if (search == nullptr || out == nullptr) {
        return false;
    }
    // A search without a disk search is still in its archive phase; when the archive runs out, the
    // first disk match fills out and later calls go to the disk alone.
    if (search->mSearch == nullptr) {
        if (FindInArchive(search, out)) {
            return true;
        }
        search->mSearch = platform::fs::FileSearch::Start(search->mFindCriteria, *out);
        return search->mSearch != nullptr;
    }
    return search->mSearch->Next(*out);
}

// Deleting the search also destroys the disk search it owns, if any.
bool PakInterface::FindClose(PakFindData* search) {
    delete search;
    return true;
}

namespace {

// Constructed during static initialization of this file, where it becomes the published reader
// unless another was constructed earlier.
PakInterface gPakInterfaceObject;

}  // namespace

namespace Vesk {

PakInterface* gPakInterface = &gPakInterfaceObject;

}  // namespace Vesk

// A null mode reads as "rb"; without a published reader only the disk is tried.
PakFileHandle* PakOpenFile(const std::string& path, const char* mode) {
    const std::string modeText = mode != nullptr ? mode : "rb";
    if (PakInterface* pak = GetPublishedPakInterface()) {
        return pak->Open(path, modeText);
    }
    return OpenDisk(path, modeText);
}

// This and the fallbacks below repeat the disk half of the member functions for when no reader is
// published.
int PakCloseFile(PakFileHandle* handle) {
    if (PakInterface* pak = GetPublishedPakInterface()) {
        return pak->Close(handle);
    }
    if (handle == nullptr) {
        return -1;
    }
    const int result = handle->mFP != nullptr ? std::fclose(handle->mFP) : 0;
    delete handle;
    return result;
}

int PakSeekFile(PakFileHandle* handle, long offset, int origin) {
    if (PakInterface* pak = GetPublishedPakInterface()) {
        return pak->Seek(handle, offset, origin);
    }
    const int whence = DiskWhence(origin);
    return handle == nullptr || whence < 0 ? -1 : std::fseek(handle->mFP, offset, whence);
}

long PakTellFile(PakFileHandle* handle) {
    if (PakInterface* pak = GetPublishedPakInterface()) {
        return pak->Tell(handle);
    }
    return handle == nullptr ? -1 : std::ftell(handle->mFP);
}

size_t PakReadFile(void* buffer, size_t elementSize, size_t count, PakFileHandle* handle) {
    if (PakInterface* pak = GetPublishedPakInterface()) {
        return pak->Read(buffer, elementSize, count, handle);
    }
    if (handle == nullptr || elementSize == 0) {
        return 0;
    }
    return std::fread(buffer, elementSize, count, handle->mFP);
}

int PakGetChar(PakFileHandle* handle) {
    if (PakInterface* pak = GetPublishedPakInterface()) {
        return pak->GetChar(handle);
    }
    return handle == nullptr ? -1 : DiskGetChar(handle);
}

int PakUngetChar(int c, PakFileHandle* handle) {
    if (PakInterface* pak = GetPublishedPakInterface()) {
        return pak->UngetChar(c, handle);
    }
    return handle == nullptr ? -1 : std::ungetc(c, handle->mFP);
}

bool PakAtEnd(PakFileHandle* handle) {
    if (PakInterface* pak = GetPublishedPakInterface()) {
        return pak->AtEnd(handle);
    }
    return handle == nullptr || std::feof(handle->mFP) != 0;
}

// A missing file returns nothing and leaves error untouched; every other failure writes error.
std::optional<std::vector<uint8_t>> PakReadWholeFile(const std::string& path, std::string& error) {
    PakFileHandle* file = PakOpenFile(path, "rb");
    if (file == nullptr) {
        return std::nullopt;
    }
    std::optional<std::vector<uint8_t>> bytes;
    long size = -1;
    // Seeking to the end with offset 0 and asking the position gives the size, for entries and
    // disk files alike.
    if (PakSeekFile(file, 0, 2) == 0) {
        size = PakTellFile(file);
    }
    // Example: a 300 MB file exceeds the 256 MB limit and is refused before any allocation.
    if (size >= 0 && size <= kMaxWholeFileBytes && PakSeekFile(file, 0, 0) == 0) {
        try {
            bytes.emplace(static_cast<size_t>(size));
        } catch (const std::bad_alloc&) {
            // Refused below, as a file that can't be read.
        }
        // Read as one element of the whole size, so a short read reports 0 elements and the bytes
        // are dropped; an empty file skips the read and returns an empty vector.
        if (bytes && size > 0 && PakReadFile(bytes->data(), bytes->size(), 1, file) != 1) {
            bytes.reset();
        }
    }
    PakCloseFile(file);
    if (!bytes) {
        error = path + ": cannot be read";
    }
    return bytes;
}
