// The TCP client against a listener on the loopback interface made by the test: connecting,
// reading without waiting, writing both ways, and failures that leave no descriptor open.
#include "ZuiIP.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A listening socket on 127.0.0.1 at a port the system picks.
class Listener {
public:
    Listener() {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&a), len) == 0 && listen(m_fd, 4) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            m_port = ntohs(a.sin_port);
    }
    ~Listener() { close(m_fd); }
    unsigned port() const { return m_port; }
    int accept() { return ::accept(m_fd, nullptr, nullptr); }

private:
    int m_fd = -1;
    unsigned m_port = 0;
};

void* handle(int fd) {
    return reinterpret_cast<void*>(intptr_t(fd));
}

int openDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) n++;
        closedir(d);
    }
    return n;
}

bool readable(int fd) {
    pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, 5000) == 1;
}

TEST(Tcp, ConnectReadAndWriteOverLoopback) {
    Listener server;
    ASSERT_NE(server.port(), 0u);
    for (const char* host : {"127.0.0.1", "localhost"}) {
        int fd = ZuiIP::tcpConnect(host, server.port());
        ASSERT_GE(fd, 0) << host;
        int peer = server.accept();
        ASSERT_GE(peer, 0);

        char buf[16];
        errno = 0;
        EXPECT_EQ(ZuiIP::tcpRead(handle(fd), buf, sizeof buf), -1) << "nothing waiting";
        EXPECT_EQ(errno, EAGAIN);

        ASSERT_EQ(write(peer, "hello", 5), 5);
        ASSERT_TRUE(readable(fd));
        EXPECT_EQ(ZuiIP::tcpRead(handle(fd), buf, sizeof buf), 5);
        EXPECT_EQ(std::string(buf, 5), "hello");

        char reply[] = "ok";
        EXPECT_EQ(ZuiIP::tcpWrite(handle(fd), reply, 2), 2);
        char got[4] = {};
        ASSERT_TRUE(readable(peer));
        EXPECT_EQ(read(peer, got, sizeof got), 2);
        EXPECT_STREQ(got, "ok");

        // The peer's end of the stream reads as 0; writing to it then fails without a signal.
        close(peer);
        ASSERT_TRUE(readable(fd));
        EXPECT_EQ(ZuiIP::tcpRead(handle(fd), buf, sizeof buf), 0);
        int w = 0;
        for (int i = 0; i < 100 && w >= 0; i++) w = ZuiIP::tcpWrite(handle(fd), reply, 2);
        EXPECT_EQ(w, -1);
        ZuiIP::tcpClose(handle(fd));
    }
}

TEST(Tcp, FailuresAnswerMinusOneAndLeaveNothingOpen) {
    unsigned closedPort;
    {
        Listener gone;
        closedPort = gone.port();
    }
    int before = openDescriptors();
    // Refused: the socket made for the attempt is closed again.
    EXPECT_EQ(ZuiIP::tcpConnect("127.0.0.1", closedPort), -1);
    EXPECT_EQ(ZuiIP::tcpConnect("localhost", closedPort), -1);
    // Names that cannot be resolved (invalid as host names, so no resolver is asked).
    EXPECT_EQ(ZuiIP::tcpConnect("no such host!", 80), -1);
    EXPECT_EQ(ZuiIP::tcpConnect("", 80), -1);
    EXPECT_EQ(ZuiIP::tcpConnect(nullptr, 80), -1);
    EXPECT_EQ(ZuiIP::tcpConnect("127.0.0.1", 70000), -1) << "no such port";
    EXPECT_EQ(openDescriptors(), before);
}

} // namespace
