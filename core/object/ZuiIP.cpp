// The TCP client: name resolution through getaddrinfo (IPv4 and IPv6), a connect bounded in
// time, and plain reads and writes on the non-blocking socket.
#include "ZuiIP.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int descriptor(void* handle) {
    return int(reinterpret_cast<intptr_t>(handle));
}

// A socket connected to one address, already non-blocking; -1 (and nothing open) otherwise.
int connectTo(const addrinfo* a) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) return -1;
    int on = 1;
    linger off = {0, 0};
    bool ok = setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
              setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off) == 0;
    // Non-blocking before the connect, so that a host that never answers cannot hold the
    // caller for longer than the time-out.
    int flags = ok ? fcntl(fd, F_GETFL) : -1;
    ok = flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
    if (ok && connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
        ok = errno == EINPROGRESS;
        if (ok) {
            pollfd p = {fd, POLLOUT, 0};
            int r;
            while ((r = poll(&p, 1, ZuiIP::connectTimeoutMs)) < 0 && errno == EINTR) {
            }
            int err = 0;
            socklen_t len = sizeof err;
            ok = r == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        }
    }
    if (!ok) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int ZuiIP::tcpConnect(const char* host, unsigned port) {
    if (!host || !*host || port > 65535) return -1;
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    char service[8];
    snprintf(service, sizeof service, "%u", port);
    if (getaddrinfo(host, service, &hints, &list) != 0) return -1;
    int fd = -1;
    for (const addrinfo* a = list; a && fd < 0; a = a->ai_next) fd = connectTo(a);
    freeaddrinfo(list);
    return fd;
}

int ZuiIP::tcpRead(void* handle, void* buf, unsigned n) {
    return int(read(descriptor(handle), buf, n));
}

int ZuiIP::tcpWrite(void* handle, void* buf, unsigned n) {
    // A peer that went away is an error answer, not a SIGPIPE that ends the program.
    return int(send(descriptor(handle), buf, n, MSG_NOSIGNAL));
}

void ZuiIP::tcpClose(void* handle) {
    close(descriptor(handle));
}
