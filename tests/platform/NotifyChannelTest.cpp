/*
 * Tests a notification channel that keeps one Unix datagram socket per named listener in a shared
 * folder and broadcasts small notes to the other sockets there. The tests check that a broadcast
 * reaches every other listener exactly once and that a send-only channel has no socket until it
 * calls Listen. They check that sockets left by ended or killed processes are removed, at start or
 * when a broadcast is refused, and that files, symlinks and anything outside the folder are left
 * alone. They also check that datagrams round-trip through Encode and Decode, and that a plain
 * file in the folder's place stops the channel from listening.
 */
#include "platform/NotifyChannel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace platform {
namespace {

// What a killed process leaves: its socket, bound and never removed.
void LeaveDeadSocket(const std::string& path) {
    // A socket bound and closed without being unlinked leaves a socket file that nothing reads, so
    // a send to it is refused.
    const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zero-initialised and at most one byte less than sun_path is copied, so the
    // path always ends in a zero byte.
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    close(fd);
}

class NotifyChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the process id, so test processes running at once use separate
        // folders. It is removed first so nothing from an earlier run is found.
        folder = (std::filesystem::temp_directory_path() /
                  ("vesk-notify-test-" + std::to_string(getpid())))
                     .string();
        std::filesystem::remove_all(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string folder;
};

TEST_F(NotifyChannelTest, ABroadcastReachesEveryOtherListenerOnce) {
    // The sender has no socket until it listens.
    NotifyChannel second(folder, "second", NotifyChannel::Mode::kSendOnly);
    // A send-only channel does not create the folder when it is constructed.
    EXPECT_FALSE(std::filesystem::exists(folder));
    NotifyChannel first(folder, "first");
    NotifyChannel third(folder, "third");
    ASSERT_TRUE(first.IsListening());
    // Only the owner's permission bits may be set on the folder the listeners create.
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    // Broadcast returns how many listeners it reached: here first and third, and not the sender
    // itself.
    EXPECT_EQ(second.Broadcast(NotifyChannel::Note{0, -7}), 2);
    EXPECT_FALSE(std::filesystem::exists(folder + "/second"));
    ASSERT_TRUE(second.Listen());
    EXPECT_TRUE(std::filesystem::exists(folder + "/second"));
    for (NotifyChannel* c : {&first, &third}) {
        const auto note = c->Receive();
        ASSERT_TRUE(note);
        EXPECT_EQ(note->wparam, 0u);
        EXPECT_EQ(note->lparam, -7);
        // A second Receive finds nothing, so each listener got the note only once.
        EXPECT_FALSE(c->Receive());
    }
    EXPECT_FALSE(second.Receive());  // not to itself
}

TEST_F(NotifyChannelTest, SocketsOfEndedProcessesAreCleanedUp) {
    NotifyChannel live(folder, "live");
    { NotifyChannel gone(folder, "gone"); }
    EXPECT_FALSE(std::filesystem::exists(folder + "/gone"));
    LeaveDeadSocket(folder + "/stale");
    // The only other socket is dead, so no listener is counted, and the refused send makes the
    // broadcast remove that socket.
    EXPECT_EQ(live.Broadcast(NotifyChannel::Note{1, 2}), 0);
    EXPECT_FALSE(std::filesystem::exists(folder + "/stale"));
}

TEST_F(NotifyChannelTest, AStartRemovesTheSocketsOfKilledProcesses) {
    NotifyChannel live(folder, "live");
    for (const char* name : {"101", "102"}) {
        LeaveDeadSocket(folder + "/" + name);
    }
    // Starting a listener removes the dead sockets already in the folder and keeps the live one.
    NotifyChannel next(folder, "next");
    ASSERT_TRUE(next.IsListening());
    EXPECT_FALSE(std::filesystem::exists(folder + "/101"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/102"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/live"));
    // Checking whether live was still alive must not have delivered a note to it.
    EXPECT_FALSE(live.Receive());  // looking sent it nothing
}

TEST_F(NotifyChannelTest, OnlySocketsAreTakenForLeftovers) {
    NotifyChannel first(folder, "first");
    const std::string outside = folder + "-outside";
    std::filesystem::remove(outside);
    LeaveDeadSocket(outside);
    LeaveDeadSocket(folder + "/103");
    std::ofstream(folder + "/104").put('x');
    // Through the symlink a send is refused, just as with the dead socket it points to, yet the
    // symlink is not a socket, so it must be kept.
    std::filesystem::create_symlink(outside, folder + "/105");  // refuses like a dead socket
    NotifyChannel next(folder, "next");
    EXPECT_FALSE(std::filesystem::exists(folder + "/103"));
    // Only first is reached. The dead socket is gone, and the regular file and the symlink are not
    // counted.
    EXPECT_EQ(next.Broadcast(NotifyChannel::Note{1, 2}), 1);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/104"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/105"));
    // The dead socket outside the folder, the symlink's target, is not removed.
    EXPECT_TRUE(std::filesystem::exists(outside));
    std::filesystem::remove(outside);
}

TEST_F(NotifyChannelTest, ForeignOrMalformedDatagramsAreRejected) {
    // Encode must produce exactly kDatagramSize bytes, and Decode must give back both fields,
    // including a full 64-bit wparam and a negative lparam.
    const std::string good = NotifyChannel::Encode(NotifyChannel::Note{0x0102030405060708u, -2});
    ASSERT_EQ(good.size(), NotifyChannel::kDatagramSize);
    const auto back = NotifyChannel::Decode(good.data(), good.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->wparam, 0x0102030405060708u);
    EXPECT_EQ(back->lparam, -2);
    EXPECT_FALSE(NotifyChannel::Decode(good.data(), good.size() - 1));
    std::string wrongMagic = good;
    wrongMagic[0] = 'X';
    EXPECT_FALSE(NotifyChannel::Decode(wrongMagic.data(), wrongMagic.size()));
}

TEST_F(NotifyChannelTest, AFolderThatIsNotADirectoryIsNotUsed) {
    // A regular file in place of the folder means the channel cannot listen, and Receive then
    // returns nothing.
    std::ofstream(folder).put('x');
    NotifyChannel channel(folder, "me");
    EXPECT_FALSE(channel.IsListening());
    EXPECT_FALSE(channel.Receive());
    std::filesystem::remove(folder);
}

}  // namespace
}  // namespace platform
