// A loopback stand-in for a video disk recorder: a thread listening on port 2929 of its own
// 127.x.y.z address (so that tests running at once do not meet), answering the driver's
// connections as a script says: acknowledge the request or not, hand out a frame (possibly
// short) for "recv", take a frame for "send" and acknowledge it or not. It records the
// requests and the frames it gets, and stops by itself after its connections or after
// twenty seconds without one, refusing connections from then on.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zuxtkit {

class RecorderPeer {
public:
    struct Script {
        bool ackRequest = true;
        std::string frame;        // handed out after a "recv" request
        int receive = 0;          // bytes taken after a "send" request
        bool ackTransfer = true;  // second acknowledgement after a received frame
        int connections = 1;      // connections served before stopping
    };

    // An address of 127/8 of this process and this peer number: "127.p.q.n".
    static std::string address(int n) {
        const int pid = int(::getpid());
        return "127." + std::to_string((pid >> 8) & 255) + "." + std::to_string(pid & 255) + "." +
               std::to_string(1 + n % 250);
    }

    RecorderPeer(const std::string& at, Script script) : m_script(std::move(script)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        struct sockaddr_in a;
        std::memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_port = htons(2929);
        inet_pton(AF_INET, at.c_str(), &a.sin_addr);
        m_ok = m_listen >= 0 && ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
               ::listen(m_listen, 4) == 0;
        if (m_ok) m_thread = std::thread([this] { serve(); });
    }
    ~RecorderPeer() {
        if (m_thread.joinable()) m_thread.join();
        if (m_listen >= 0) ::close(m_listen);
    }
    RecorderPeer(const RecorderPeer&) = delete;
    RecorderPeer& operator=(const RecorderPeer&) = delete;

    bool listening() const { return m_ok; }
    // Waits until the peer has stopped.
    void finish() {
        if (m_thread.joinable()) m_thread.join();
    }
    int accepted() const { return m_accepted.load(); }
    std::vector<std::string> requests() const {
        std::lock_guard<std::mutex> l(m_lock);
        return m_requests;
    }
    std::string received() const {
        std::lock_guard<std::mutex> l(m_lock);
        return m_received;
    }

private:
    void serve() {
        serveConnections();
        // A connection that comes after the peer stopped is refused: left in the listening
        // queue, it would wait for an acknowledgement that never comes.
        ::close(m_listen);
        m_listen = -1;
    }
    void serveConnections() {
        for (int served = 0; served < m_script.connections; served++) {
            // A sanitized build on a loaded machine takes seconds to code a frame before it
            // connects.
            struct pollfd p = {m_listen, POLLIN, 0};
            if (::poll(&p, 1, 20000) != 1) return;
            int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            m_accepted++;
            struct timeval limit = {5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            converse(fd);
            ::close(fd);
        }
    }
    void converse(int fd) {
        std::string request;
        char c;
        while (request.size() < 4096 && ::read(fd, &c, 1) == 1) {
            request += c;
            if (c == '\n') break;
        }
        {
            std::lock_guard<std::mutex> l(m_lock);
            m_requests.push_back(request);
        }
        if (!m_script.ackRequest) return;
        if (::write(fd, "\x06", 1) != 1) return;
        if (request.compare(0, 5, "recv ") == 0) {
            size_t done = 0;
            while (done < m_script.frame.size()) {
                ssize_t n = ::write(fd, m_script.frame.data() + done, m_script.frame.size() - done);
                if (n <= 0) return;
                done += size_t(n);
            }
            return;
        }
        std::string got;
        std::vector<char> buffer(65536);
        while (int(got.size()) < m_script.receive) {
            ssize_t n = ::read(fd, buffer.data(), std::min(buffer.size(), size_t(m_script.receive) - got.size()));
            if (n <= 0) break;
            got.append(buffer.data(), size_t(n));
        }
        {
            std::lock_guard<std::mutex> l(m_lock);
            m_received = got;
        }
        if (m_script.ackTransfer && int(got.size()) == m_script.receive) {
            if (::write(fd, "\x06", 1) != 1) return;
        }
    }

    Script m_script;
    int m_listen = -1;
    bool m_ok = false;
    std::thread m_thread;
    std::atomic<int> m_accepted{0};
    mutable std::mutex m_lock;
    std::vector<std::string> m_requests;
    std::string m_received;
};

} // namespace zuxtkit
