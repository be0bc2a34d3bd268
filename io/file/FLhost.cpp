// Host look-up (FLsystem::lookuphost): the system's resolver, or one a test puts in place so
// that no look-up leaves the machine.
#include "FLsystem.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Asking for stream sockets keeps the resolver from repeating an address for each socket type. The
// family stays open, so a host with no IPv4 address still succeeds: *address is then 0, otherwise
// the first IPv4 address in network byte order. Either output may be null.
bool systemResolver(const char* host, std::string* official, uint32_t* address) {
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_flags = AI_CANONNAME;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* res = nullptr;
    if (!host || getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return false;
    if (official) *official = res->ai_canonname ? res->ai_canonname : host;
    if (address) {
        *address = 0;
        for (struct addrinfo* a = res; a; a = a->ai_next)
            if (a->ai_family == AF_INET) {
                *address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
                break;
            }
    }
    freeaddrinfo(res);
    return true;
}

// Null selects systemResolver. It is atomic because look-ups on other threads may read it while it
// is exchanged.
std::atomic<FLsystem::HostResolver> resolver{nullptr};

} // namespace

bool FLsystem::lookuphost(const char* host, std::string* official, uint32_t* address) {
    HostResolver r = resolver.load(std::memory_order_acquire);
    return (r ? r : systemResolver)(host, official, address);
}

// Hands back the resolver that was in place, so that a caller can restore it later; passing null
// returns to the system's.
FLsystem::HostResolver FLsystem::sethostresolver(HostResolver r) {
    return resolver.exchange(r, std::memory_order_acq_rel);
}
