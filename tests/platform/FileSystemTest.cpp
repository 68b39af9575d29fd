/*
 * Tests the POSIX file-system layer, each test against its own fresh temporary folder. The tests
 * cover tree removal that leaves link targets alone, folder creation from backslash paths,
 * case-insensitive listing and glob matching, atomic whole-file writes, and clean-up of temporary
 * files left by writers that no longer run. They also cover ReadFile's status and reason for each
 * kind of failure, damaged-copy naming under concurrent processes, case-insensitive path
 * resolution, the Windows-style FileSearch and memory-mapped files. Several tests fork children
 * and gate them with a pipe, so the parent decides when they start and end; one swaps gReadCall to
 * imitate a file system that refuses non-blocking reads.
 */
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/FileSearch.h"
#include "platform/MappedFile.h"
#include "platform/Process.h"
#include "platform/posix/FileReadCall.h"

namespace {

namespace stdfs = std::filesystem;
using namespace platform;

class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name holds the process id and the test name, so concurrent runs and separate
        // tests never share a folder; remove_all first clears anything an earlier crashed run left
        // behind.
        mRoot = stdfs::temp_directory_path() /
                ("vesk_fs_" + std::to_string(ProcessId()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        stdfs::remove_all(mRoot);
        stdfs::create_directories(mRoot);
    }
    void TearDown() override { stdfs::remove_all(mRoot); }

    // Replaces any existing content; the stream is a temporary, so the file is closed by the end
    // of the statement.
    void Touch(const stdfs::path& p, const std::string& text = "x") { std::ofstream(p) << text; }

    stdfs::path mRoot;
};

TEST_F(FileSystemTest, RemoveTreeUnlinksSymbolicLinksWithoutFollowingThem) {
    stdfs::path outside = mRoot / "outside";
    stdfs::create_directories(outside);
    Touch(outside / "keep.txt");

    stdfs::path tree = mRoot / "tree";
    stdfs::create_directories(tree / "sub" / "deeper");
    Touch(tree / "a.txt");
    Touch(tree / "sub" / "deeper" / "b.txt");
    // A link to a folder outside the tree: if RemoveTree followed it, keep.txt would be deleted
    // along with the tree.
    stdfs::create_directory_symlink(outside, tree / "sub" / "link_to_outside");
    stdfs::create_symlink(outside / "keep.txt", tree / "file_link");

    EXPECT_TRUE(fs::RemoveTree(tree.string()));
    EXPECT_FALSE(stdfs::exists(tree));
    EXPECT_TRUE(stdfs::exists(outside / "keep.txt"));
}

TEST_F(FileSystemTest, RemoveTreeOnALinkToAFolderRemovesOnlyTheLink) {
    stdfs::path target = mRoot / "target";
    stdfs::create_directories(target);
    Touch(target / "keep.txt");
    stdfs::create_directory_symlink(target, mRoot / "link");

    // With a trailing slash, POSIX path resolution follows the link, so this checks that the link
    // itself is removed and its target left whole.
    EXPECT_TRUE(fs::RemoveTree((mRoot / "link").string() + "/"));
    EXPECT_FALSE(stdfs::is_symlink(mRoot / "link"));
    EXPECT_TRUE(stdfs::exists(target / "keep.txt"));
}

TEST_F(FileSystemTest, BackslashPathsAndDirectoryCreation) {
    // Backslashes count as separators, a trailing one is allowed, and MakeDirectories creates
    // every missing level.
    std::string nested = mRoot.string() + "\\one\\two\\three\\";
    EXPECT_TRUE(fs::MakeDirectories(nested));
    EXPECT_TRUE(fs::IsDirectory(mRoot.string() + "/one/two/three"));
    EXPECT_TRUE(fs::MakeDirectory(mRoot.string() + "/one"));  // already there
    Touch(mRoot / "file");
    // A regular file of that name makes MakeDirectory fail, though the name exists.
    EXPECT_FALSE(fs::MakeDirectory((mRoot / "file").string()));
    EXPECT_FALSE(fs::RemoveDirectory(mRoot.string() + "/one"));  // not empty
}

TEST_F(FileSystemTest, ListMatchesPatternsCaseInsensitively) {
    Touch(mRoot / "Shot1.PNG");
    Touch(mRoot / "shot2.png");
    Touch(mRoot / "notes.txt");
    Touch(mRoot / "README");
    stdfs::create_directories(mRoot / "dir.png");

    // Shot1.PNG, shot2.png and the folder dir.png match ignoring case; the expected order is byte
    // order, where 'S' comes before 'd' and 'd' before 's'.
    auto pngs = fs::List(mRoot.string(), "*.png");
    ASSERT_EQ(pngs.size(), 3u);
    EXPECT_EQ(pngs[0].name, "Shot1.PNG");
    EXPECT_TRUE(pngs[1].isDirectory);
    // *.* also matches names without a dot, such as README, so all five entries count.
    EXPECT_EQ(fs::List(mRoot.string(), "*.*").size(), 5u);
    EXPECT_EQ(fs::List(mRoot.string(), "shot?.png").size(), 2u);
    // A missing folder lists as empty rather than failing.
    EXPECT_TRUE(fs::List((mRoot / "missing").string(), "*").empty());
}

TEST(MatchPattern, Globs) {
    // * matches the empty name, while ? needs exactly one character.
    EXPECT_TRUE(fs::MatchPattern("*", ""));
    EXPECT_TRUE(fs::MatchPattern("a*b*c", "aXXbYYc"));
    EXPECT_FALSE(fs::MatchPattern("a*b*c", "aXXbYY"));
    // Matching ignores case, as listing does.
    EXPECT_TRUE(fs::MatchPattern("veskapp*.dmo", "VESKAPP12.DMO"));
    EXPECT_FALSE(fs::MatchPattern("?", ""));
    EXPECT_TRUE(fs::MatchPattern("*.*", "noext"));
}

TEST_F(FileSystemTest, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
    std::string path = (mRoot / "settings.dat").string();
    // The old content is longer, so a write that only overwrote in place would leave a tail
    // behind; the size check of 3 bytes catches that.
    Touch(path, "old contents that are longer");
    const std::string text = "new";
    ASSERT_TRUE(fs::WriteWholeFileAtomic(path, text.data(), text.size()));
    auto read = fs::ReadWholeFile(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(std::string(read->begin(), read->end()), "new");
    // Only settings.dat remains, so the temporary file used for the write is gone.
    EXPECT_EQ(fs::List(mRoot.string(), "*").size(), 1u);
    EXPECT_EQ(fs::FileSize(path), 3u);

    // A missing parent folder makes the write fail; no folders are created for it.
    EXPECT_FALSE(fs::WriteWholeFileAtomic((mRoot / "no" / "such" / "dir").string(), "x", 1));
    EXPECT_FALSE(fs::ReadWholeFile((mRoot / "missing").string()).has_value());
    // A missing file reports a modification time of 0.
    EXPECT_EQ(fs::ModTime((mRoot / "missing").string()), 0);
    EXPECT_GT(fs::ModTime(path), 1'600'000'000);
}

// A writer killed while writing leaves its temporary file behind. Such a file goes once no process
// has the id in its name; a running writer's file stays, and so does every other file.
TEST_F(FileSystemTest, TemporaryFilesOfWritersThatNoLongerRunAreRemovedAndNothingElse) {
    // The pipe gates the first child: its read blocks until the parent closes the write end, so it
    // is still running during every check below.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    const pid_t running = fork();
    ASSERT_GE(running, 0);
    if (running == 0) {
        // Runs until the parent closes the pipe, or a minute at most.
        close(gate[1]);
        alarm(60);
        char byte;
        static_cast<void>(read(gate[0], &byte, 1));
        _exit(0);
    }
    close(gate[0]);
    // The second child exits at once and is reaped below, so no process has its id any more.
    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) {
        _exit(0);
    }
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    EXPECT_TRUE(ProcessRuns(static_cast<uint32_t>(running)));
    EXPECT_TRUE(ProcessRuns(ProcessId()));
    // Process 1 and this process are expected to run, and id 0 is expected not to.
    EXPECT_TRUE(ProcessRuns(1));
    EXPECT_FALSE(ProcessRuns(static_cast<uint32_t>(ended)));
    EXPECT_FALSE(ProcessRuns(0));

    const std::string dead = std::to_string(ended);
    const std::string live = std::to_string(running);
    const std::string own = std::to_string(ProcessId());
    struct Case {
        std::string name;
        bool stays;
    };
    // Only names that match one of the patterns below, ignoring case, and end in .tmp or .keep
    // plus the id of a process that has ended are expected to go. So Ann.SAV.tmp<dead> goes, while
    // .sav.tmp<dead> stays because ?* needs a character before .sav. A missing id, a leading zero
    // or trailing text after the id also keeps the file.
    const Case cases[] = {
        {"game.dat.tmp" + dead, false},
        {"Ann.SAV.tmp" + dead, false},
        {"game.dat.keep" + dead, false},
        {"game.dat.keep" + dead + ".tmp" + dead, false},
        {"game.dat.tmp" + live, true},
        {"game.dat.tmp" + own, true},
        {"game.dat.keep" + live + ".tmp" + live, true},
        {"game.dat", true},
        {"game.dat.damaged", true},
        {"notes.txt.tmp" + dead, true},
        {".sav.tmp" + dead, true},
        {"game.dat.tmp", true},
        {"game.dat.tmp0" + dead, true},
        {"game.dat.tmp" + dead + "x", true},
        {"game.dat.tmp3000000000", true},
    };
    for (const Case& c : cases) {
        Touch(mRoot / c.name);
    }
    // A folder and a symbolic link with dead-writer names must both survive, so only regular files
    // are removed.
    stdfs::create_directory(mRoot / ("Bob.sav.tmp" + dead));
    stdfs::create_symlink(mRoot / "game.dat", mRoot / ("highscores.dat.tmp" + dead));
    // Called once per base pattern; the cases are grouped by these three.
    for (const char* pattern : {"game.dat", "highscores.dat", "?*.sav"}) {
        fs::RemoveDeadWritersFiles(mRoot.string(), pattern);
    }
    for (const Case& c : cases) {
        EXPECT_EQ(stdfs::exists(mRoot / c.name), c.stays) << c.name;
    }
    EXPECT_TRUE(stdfs::is_directory(mRoot / ("Bob.sav.tmp" + dead)));
    EXPECT_TRUE(stdfs::is_symlink(mRoot / ("highscores.dat.tmp" + dead)));
    // Closing the write end gives the running child end of file, so it exits and can be reaped.
    close(gate[1]);
    EXPECT_EQ(waitpid(running, nullptr, 0), running);
}

TEST_F(FileSystemTest, ReadFileTellsAMissingFileFromOneThatCannotBeRead) {
    Touch(mRoot / "small", "1234");
    Touch(mRoot / "large", "12345");
    stdfs::create_directory(mRoot / "folder");
    ASSERT_EQ(mkfifo((mRoot / "pipe").c_str(), 0600), 0);
    // Root reads past any mode; the kernel's answer for an unmapped address is a read error.
    stdfs::create_symlink("/proc/self/mem", mRoot / "failing");
    struct Case {
        const char* name;
        fs::FileRead::Status status;
        const char* reason;
    };
    using S = fs::FileRead::Status;
    // Only a missing path gives Missing; every other failure is Unreadable with a reason, and the
    // 4-byte limit passed below makes the 5-byte file too large.
    const Case cases[] = {
        {"small", S::Read, ""},
        {"missing", S::Missing, ""},
        {"folder", S::Unreadable, "it is a folder"},
        {"pipe", S::Unreadable, "it is not a regular file"},
        {"failing", S::Unreadable, "Input/output error"},
        {"large", S::Unreadable, "it is larger than 4 bytes"},
    };
    for (const Case& c : cases) {
        // The second argument is a byte limit: a larger file fails rather than coming back cut
        // short.
        const fs::FileRead read = fs::ReadFile((mRoot / c.name).string(), 4);
        EXPECT_EQ(read.status, c.status) << c.name;
        EXPECT_EQ(read.reason, c.reason) << c.name;
        // Bytes are returned only on success.
        EXPECT_EQ(read.bytes.empty(), c.status != S::Read) << c.name;
    }
}

// FUSE and some network file systems answer a non-blocking read of a regular file with EAGAIN.
TEST_F(FileSystemTest, AFileOnAFileSystemThatHonoursNonBlockingIsReadWhole) {
    Touch(mRoot / "game.dat", "won levels");
    // Stands in for read(2) and answers EAGAIN whenever the descriptor is non-blocking, so the
    // content comes back only if ReadFile reads through a descriptor without O_NONBLOCK.
    fs::gReadCall = [](int fd, void* buffer, size_t size) -> ssize_t {
        if ((fcntl(fd, F_GETFL) & O_NONBLOCK) != 0) {
            errno = EAGAIN;
            return -1;
        }
        return read(fd, buffer, size);
    };
    const fs::FileRead read = fs::ReadFile((mRoot / "game.dat").string());
    // Put back straight after the call so later tests read through the real function.
    fs::gReadCall = &::read;
    EXPECT_EQ(read.reason, "");
    EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), "won levels");
}

TEST_F(FileSystemTest, AFileWithoutReadPermissionIsUnreadableForAnOrdinaryUser) {
    // Root reads any file, so the check runs in a child that drops to an ordinary user.
    const std::string path = (mRoot / "game.dat").string();
    Touch(path, "won levels");
    // Mode 0 takes every permission off the file itself.
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit codes tell the parent what happened: 2 when dropping privileges fails, 3 when the
        // path cannot be reached, 1 when ReadFile gives the wrong answer.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(2);
        }
        // The folders must be open to the user: a refusal on the way would pass for the file's.
        struct stat info {};
        if (stat(path.c_str(), &info) != 0) {
            _exit(3);
        }
        const fs::FileRead read = fs::ReadFile(path);
        _exit(read.Unreadable() && read.reason == "Permission denied" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the user cannot reach " << mRoot;
}

TEST_F(FileSystemTest, ADamagedCopyNeverReplacesAnotherAndIsMadeOnce) {
    const std::string path = (mRoot / "game.dat").string();
    // An unrelated 14-byte .damaged file already exists, so the first copy must take the next free
    // name, .damaged.2.
    Touch(path + ".damaged", "someone else's");
    const std::vector<uint8_t> bytes{1, 2, 3};

    EXPECT_EQ(fs::KeepDamagedCopy(path, bytes), path + ".damaged.2");
    // Keeping the same bytes again returns the existing .damaged.2 rather than making .damaged.3.
    EXPECT_EQ(fs::KeepDamagedCopy(path, bytes), path + ".damaged.2");
    EXPECT_EQ(fs::ReadWholeFile(path + ".damaged").value_or(std::vector<uint8_t>{}).size(), 14u);
    EXPECT_EQ(fs::ReadWholeFile(path + ".damaged.2"), bytes);
    EXPECT_FALSE(stdfs::exists(path + ".damaged.3"));
    // Only .damaged and .damaged.2 exist; game.dat itself is never created.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(mRoot), stdfs::directory_iterator()), 2);
}

// Several processes keep copies of the same file at once: none may take another's name.
TEST_F(FileSystemTest, DamagedCopiesMadeAtOnceByManyProcessesAreAllKept) {
    constexpr int kProcesses = 8;
    constexpr int kCopiesEach = 12;
    const std::string path = (mRoot / "game.dat").string();
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    // Every child is forked before any of them starts, then all are released together, so their
    // copies race.
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(gate[1]);
            char byte;
            // All start when the parent closes the gate.
            static_cast<void>(read(gate[0], &byte, 1));
            bool ok = true;
            for (int i = 0; i < kCopiesEach; ++i) {
                const std::string text = std::to_string(p) + ":" + std::to_string(i);
                // ok is updated after the call, so every copy is attempted even after a failure.
                ok = !fs::KeepDamagedCopy(path, {text.begin(), text.end()}).empty() && ok;
            }
            _exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    close(gate[0]);
    // Closing both ends gives each waiting child end of file on its read, which is the start
    // signal.
    close(gate[1]);
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Each copy holds distinct text p:i, so the set reaches 8 × 12 = 96 only if no copy overwrote
    // another.
    std::set<std::vector<uint8_t>> kept;
    for (const auto& entry : stdfs::directory_iterator(mRoot)) {
        kept.insert(fs::ReadWholeFile(entry.path().string()).value_or(std::vector<uint8_t>{}));
    }
    EXPECT_EQ(kept.size(), static_cast<size_t>(kProcesses * kCopiesEach));
}

TEST_F(FileSystemTest, MissingComponentsAreFoundIgnoringCase) {
    stdfs::create_directories(mRoot / "Properties" / "sub");
    Touch(mRoot / "Properties" / "default.xml");
    const std::string root = mRoot.string();
    // Each existing component takes its spelling on disk, and backslashes become slashes.
    EXPECT_EQ(fs::NativePath(root + "\\PROPERTIES\\DEFAULT.XML"), root + "/Properties/default.xml");
    // What exists nowhere keeps its spelling, so a file to be made lands in the found folder.
    EXPECT_EQ(fs::NativePath(root + "/properties/SUB/New.txt"), root + "/Properties/sub/New.txt");
    // Nothing under the root exists, so the path comes back unchanged.
    EXPECT_EQ(fs::NativePath(root + "/nothing/Here"), root + "/nothing/Here");
    EXPECT_TRUE(fs::Exists(root + "/properties/Default.Xml"));
}

TEST_F(FileSystemTest, SearchFollowsWindowsWildcardsAndReportsSizesAndTimes) {
    stdfs::create_directories(mRoot / "Data" / "Folder");
    Touch(mRoot / "Data" / "a.PNG", "12345");
    Touch(mRoot / "Data" / "b.png");
    Touch(mRoot / "Data" / "noext");
    // Sets a.PNG's time to the Unix epoch so that its reported write time is known.
    stdfs::last_write_time(mRoot / "Data" / "a.PNG",
                           stdfs::file_time_type::clock::from_sys(std::chrono::sys_seconds{}));
    const struct {
        const char* pattern;
        std::vector<std::string> names;
    } cases[] = {
        {"/DATA/*.png", {"a.PNG", "b.png"}},
        {"/data/?.PNG", {"a.PNG", "b.png"}},
        {"/data/*.*", {"Folder", "a.PNG", "b.png", "noext"}},
        {"/data/*", {"Folder", "a.PNG", "b.png", "noext"}},
        {"/data/*.jpg", {}},
        {"/missing/*", {}},
    };
    // Folder names match ignoring case too; names come back in byte order, with Folder first, and
    // *.* includes the file without a dot.
    for (const auto& c : cases) {
        fs::FindFileData data;
        std::vector<std::string> names;
        auto search = fs::FileSearch::Start(mRoot.string() + c.pattern, data);
        // Start fills data with the first match and returns null when there is none, so a null
        // result gives an empty list.
        for (bool more = search != nullptr; more; more = search->Next(data)) {
            names.push_back(data.fileName);
        }
        EXPECT_EQ(names, c.names) << c.pattern;
    }
    fs::FindFileData data;
    auto search = fs::FileSearch::Start(mRoot.string() + "\\data\\*", data);
    ASSERT_NE(search, nullptr);
    // The first entry is the folder, marked only as a directory; the next is a.PNG with no
    // attributes and its 5 bytes.
    EXPECT_EQ(data.attributes, fs::kFileAttributeDirectory);
    ASSERT_TRUE(search->Next(data));
    EXPECT_EQ(data.attributes, 0u);
    EXPECT_EQ(data.fileSizeLow, 5u);
    EXPECT_EQ(data.lastWriteTime, 116444736000000000ULL);  // 1970-01-01 as a FILETIME
}

TEST_F(FileSystemTest, MappedFilesHoldTheWholeFile) {
    Touch(mRoot / "m.bin", "mapped");
    Touch(mRoot / "empty.bin", "");
    // Opened by an upper-case name, so the lookup ignores case.
    auto mapped = fs::MappedFile::Open((mRoot / "M.BIN").string());
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped->Data()), mapped->Size()), "mapped");
    auto empty = fs::MappedFile::Open((mRoot / "empty.bin").string());
    ASSERT_NE(empty, nullptr);
    // An empty file still opens, with size 0.
    EXPECT_EQ(empty->Size(), 0u);
    // A folder or a missing file gives null.
    EXPECT_EQ(fs::MappedFile::Open(mRoot.string()), nullptr);
    EXPECT_EQ(fs::MappedFile::Open((mRoot / "none").string()), nullptr);
}

}  // namespace
