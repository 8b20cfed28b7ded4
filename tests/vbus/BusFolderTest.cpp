// The bus folder is private to its user: a folder another user owns or may
// write into is refused, and nothing but this user's own sockets in it is
// ever sent to or removed. Another user is simulated with a folder of
// another owner (the tests may run as the superuser) or of other modes.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "sim/vbus/BusPort.h"
#include "sim/vbus/VirtualBus.h"
#include "tests/support/TestSupport.h"

using trelvin::test::ReadFile;
using trelvin::test::TempDir;
using trelvin::test::WriteFile;
using trelvin::vbus::Node;
using trelvin::vbus::WireFrame;

namespace {

constexpr uid_t kOtherUser = 65534;  // "nobody"

// Hands a file to another user where that is possible (as the superuser).
bool GiveAway(const std::string& path) {
    return ::geteuid() == 0 && ::lchown(path.c_str(), kOtherUser, kOtherUser) == 0;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A socket bound at `path` and left there (a live one while fd stays open).
int BindSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path << ": " << std::strerror(errno);
    return fd;
}

WireFrame Frame(uint32_t id) {
    WireFrame f;
    f.canId = id;
    f.len = 1;
    f.data[0] = 0x55;
    return f;
}

TEST(BusFolder, FoldersOthersCouldUseAreRefusedWithTheFolderAndTheFix) {
    struct Case {
        const char* name;
        mode_t mode;
        bool otherOwner;
        std::string expect;  // part of the message besides the folder's name
    } cases[] = {
        {"world-writable", 0777, false, "chmod 700"},
        {"sticky-world-writable", 01777, false, "mode 1777"},
        {"group-writable", 0770, false, "can be written by other users"},
        {"others-writable-only", 0702, false, "chmod 700"},
        {"other-owner", 0700, true, "belongs to another user (uid 65534)"},
        {"other-owner-open", 0755, true, "TRELVIN_VBUS"},
    };
    TempDir root;
    for (const Case& c : cases) {
        const std::string dir = root.File(c.name);
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(dir.c_str(), c.mode), 0);
        // Only the superuser can give a folder away.
        if (c.otherOwner && (::geteuid() != 0 || ::chown(dir.c_str(), kOtherUser, kOtherUser) != 0)) continue;
        std::string error;
        EXPECT_FALSE(trelvin::vbus::PrepareBusDirectory(dir, error)) << c.name;
        EXPECT_TRUE(Contains(error, dir)) << error;
        EXPECT_TRUE(Contains(error, c.expect)) << error;

        Node node(500000, dir);
        EXPECT_FALSE(node.Ok()) << c.name;
        EXPECT_EQ(node.Error(), error);
        EXPECT_TRUE(std::filesystem::is_empty(dir)) << c.name << ": nothing may be bound there";
        trelvin::vbus::BusPort port(500000, dir);
        EXPECT_FALSE(port.Ok());
        EXPECT_EQ(port.Error(), error);
    }
}

TEST(BusFolder, AMissingFolderIsCreatedPrivate) {
    TempDir root;
    const std::string dir = root.File("run/trelvin-vbus");
    Node node(250000, dir);
    ASSERT_TRUE(node.Ok()) << node.Error();
    struct stat st{};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

TEST(BusFolder, TheDefaultFolderIsCheckedLikeAnyOther) {
    // The fallback in /tmp can be made by anyone before the program runs.
    TempDir root;
    const std::string runtime = root.File("runtime");
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    const std::string dir = runtime + "/trelvin-vbus";
    ASSERT_EQ(::mkdir(dir.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    trelvin::test::ScopedEnv noBus("TRELVIN_VBUS", nullptr);
    trelvin::test::ScopedEnv run("XDG_RUNTIME_DIR", runtime.c_str());
    ASSERT_EQ(trelvin::vbus::BusDirectory(), dir);
    Node node(500000);
    EXPECT_FALSE(node.Ok());
    EXPECT_TRUE(Contains(node.Error(), dir)) << node.Error();
}

TEST(BusFolder, TheRealReasonWhenTheFolderCannotBeUsed) {
    TempDir root;
    WriteFile(root.File("file"), "a file where the folder should be");
    const std::string longPath = root.Path() + "/" + std::string(100, 'x');
    struct Case {
        std::string dir;
        std::string expect;
    } cases[] = {
        {root.File("file"), "is not a folder (a file is in its place)"},
        {root.File("file/below"), std::strerror(ENOTDIR)},
        {longPath, "path too long"},
        {"", "TRELVIN_VBUS"},
    };
    for (const Case& c : cases) {
        Node node(500000, c.dir);
        EXPECT_FALSE(node.Ok()) << c.dir;
        EXPECT_TRUE(Contains(node.Error(), c.expect)) << node.Error();
        EXPECT_TRUE(Contains(node.Error(), c.dir)) << node.Error();
    }
    EXPECT_EQ(ReadFile(root.File("file")), "a file where the folder should be");
    EXPECT_FALSE(std::filesystem::exists(longPath));
}

TEST(BusFolder, AnUnwritableFolderGivesPermissionDenied) {
    TempDir root;
    const std::string dir = root.File("bus");
    ASSERT_EQ(::mkdir(dir.c_str(), 0500), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0500), 0);
    std::string error;
    const bool refused = !trelvin::vbus::PrepareBusDirectory(dir, error);
    if (::geteuid() == 0) {
        // The superuser may write anyway; the check runs as the folder's
        // owner without the privilege in a child.
        ASSERT_EQ(::chmod(root.Path().c_str(), 0755), 0);
        ASSERT_EQ(::chown(dir.c_str(), kOtherUser, kOtherUser), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(3);
            Node node(500000, dir);
            ::_exit(!node.Ok() && Contains(node.Error(), std::strerror(EACCES)) && Contains(node.Error(), dir) ? 0
                                                                                                                : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
        EXPECT_TRUE(refused);
        EXPECT_TRUE(Contains(error, std::strerror(EACCES))) << error;
    }
}

TEST(BusFolder, SendingReachesOnlyOwnSocketsAndNeverFollowsLinks) {
    TempDir bus;
    TempDir elsewhere;
    Node sender(500000, bus.Path());
    Node peer(500000, bus.Path());
    ASSERT_TRUE(sender.Ok()) << sender.Error();
    // A socket outside the bus, reached through a link named like a node.
    const int outside = BindSocket(elsewhere.File("listener"));
    ASSERT_EQ(::symlink(elsewhere.File("listener").c_str(), (bus.Path() + "/500000-1-1.sock").c_str()), 0);
    // A socket of another user in the folder.
    const int foreign = BindSocket(bus.Path() + "/500000-2-1.sock");
    const bool foreignGiven = GiveAway(bus.Path() + "/500000-2-1.sock");
    if (!foreignGiven) ::unlink((bus.Path() + "/500000-2-1.sock").c_str());

    EXPECT_EQ(sender.Send(Frame(0x123)), 1) << "only the one real node of this user";
    WireFrame got;
    EXPECT_EQ(peer.Receive(got, 1000), 1);
    char buf[32];
    EXPECT_LT(::recv(outside, buf, sizeof buf, MSG_DONTWAIT), 0) << "a frame went through the link";
    EXPECT_LT(::recv(foreign, buf, sizeof buf, MSG_DONTWAIT), 0) << "a frame went to another user's socket";
    ::close(outside);
    ::close(foreign);
}

TEST(BusFolder, CleanUpRemovesOnlyOwnStaleSockets) {
    TempDir bus;
    TempDir elsewhere;
    WriteFile(bus.Path() + "/500000-10-1.sock", "a regular file named like a socket");
    WriteFile(elsewhere.File("precious"), "kept");
    ASSERT_EQ(::symlink(elsewhere.File("precious").c_str(), (bus.Path() + "/500000-11-1.sock").c_str()), 0);
    // Stale sockets (nobody bound any more): one of another user, one of ours.
    ::close(BindSocket(bus.Path() + "/500000-12-1.sock"));
    const bool foreignGiven = GiveAway(bus.Path() + "/500000-12-1.sock");
    if (!foreignGiven) ::unlink((bus.Path() + "/500000-12-1.sock").c_str());
    ::close(BindSocket(bus.Path() + "/500000-13-1.sock"));

    Node sender(500000, bus.Path());
    ASSERT_TRUE(sender.Ok()) << sender.Error();
    EXPECT_EQ(sender.Send(Frame(1)), 0);
    EXPECT_EQ(ReadFile(bus.Path() + "/500000-10-1.sock"), "a regular file named like a socket");
    EXPECT_TRUE(std::filesystem::is_symlink(bus.Path() + "/500000-11-1.sock"));
    EXPECT_EQ(ReadFile(elsewhere.File("precious")), "kept");
    if (foreignGiven) {
        EXPECT_TRUE(std::filesystem::is_socket(bus.Path() + "/500000-12-1.sock"));
    }
    EXPECT_FALSE(std::filesystem::exists(bus.Path() + "/500000-13-1.sock")) << "our own stale socket goes";
}

}  // namespace
