// A TCP client connection for the drivers of networked devices. The connection is a socket
// descriptor; tcpConnect answers it, and the other calls take it as their handle, the
// descriptor carried in a void* (reinterpret_cast<void*>(intptr_t(fd))).
//
// No call reports a message: every failure is the answer -1 (or the system call's result).
#pragma once

class ZuiIP {
public:
    // Resolves host, connects to it at port and answers the socket, non-blocking from then
    // on; -1 when any step fails, with nothing left open. The addresses of the host are
    // tried in turn, each for at most connectTimeoutMs milliseconds.
    static int tcpConnect(const char* host, unsigned port);
    // One read of at most n bytes: the count, 0 at the end of the stream, -1 on an error or,
    // at once, when nothing has arrived.
    static int tcpRead(void* handle, void* buf, unsigned n);
    // One write: the count written, or -1 (also when the peer has gone).
    static int tcpWrite(void* handle, void* buf, unsigned n);
    static void tcpClose(void* handle);

    static const int connectTimeoutMs = 10000;
};
