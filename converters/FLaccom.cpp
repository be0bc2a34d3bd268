// The disk-recorder driver: a URL driver that moves one video frame at a time between the
// system and a video disk recorder over TCP port 2929. Reading sends "recv <name>\n", takes
// one acknowledgement byte and the recorder's whole 4:2:2 frame, and writes it as a native
// 8-bit colour image; writing conforms the native image to the video frame through the line
// pipeline (resize, crop or fit), codes the whole frame, then sends "send <name>\n", waits
// for an acknowledgement, sends the frame and waits for a second one. The coding is the file
// layer's 4:2:2 coder shared with the YUV converters.
//
// The protocol has no login and no encryption: the recorder is trusted, and so is the
// network between. A file name holding a control character is refused, since a line feed
// would add commands of its own to the request.
#include "FLfile.h"
#include "FLsystem.h"
#include "FLurl.h"
#include "FLxtio.h"
#include "FLyuvcodec.h"
#include "FLyuvframe.h"
#include "ILcrop.h"
#include "ILfilein.h"
#include "ILfit.h"
#include "ILimage.h"
#include "ILresampler.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

const int kPort = 2929;
const int kAttempts = 10;
const long kPauseMs = 100;

// A dotted quad: four groups split at '.', each at most three decimal digits (an empty group
// passes).
bool dottedQuad(const char* text) {
    int groups = 1, length = 0;
    for (const char* p = text; *p; p++) {
        if (*p == '.') {
            groups++;
            length = 0;
        } else if (*p < '0' || *p > '9' || ++length > 3) {
            return false;
        }
    }
    return groups == 4;
}

// The IPv4 address (network order) of an address text, looked up through the file layer's
// host look-up when it is not a dotted quad. A text that does not give an address prints
// its message and answers false: nothing is connected to.
bool gethostaddr(const char* text, const char* label, uint32_t* address) {
    struct in_addr a;
    if (dottedQuad(text)) {
        if (inet_pton(AF_INET, text, &a) == 1) {
            *address = a.s_addr;
            return true;
        }
    } else if (FLsystem::lookuphost(text, nullptr, address) && *address != 0) {
        return true;
    }
    std::fprintf(stderr, "%s: unknown host %s\n", label, text);
    return false;
}

void systemError(const char* host, int error) {
    std::fprintf(stderr, "%s: %s\n", host, std::strerror(error));
}

// A socket connected to the recorder, or -1 (messages printed) after ten attempts.
int connectRecorder(const char* ip, const char* host) {
    int error = 0;
    for (int attempt = 1; attempt <= kAttempts; attempt++) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            systemError(host, errno);
            return -1;
        }
        struct sockaddr_in to;
        std::memset(&to, 0, sizeof to);
        to.sin_family = AF_INET;
        to.sin_port = htons(kPort);
        if (gethostaddr(ip, host, &to.sin_addr.s_addr)) {
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return fd;
            error = errno;
        } else {
            error = EHOSTUNREACH;
        }
        ::close(fd);
        if (attempt < kAttempts) FLsystem::usleep(kPauseMs);
    }
    systemError(host, error);
    return -1;
}

// One acknowledgement byte, of any value.
bool acknowledged(int fd) {
    char ack;
    return FLsystem::readns(fd, &ack, 1) == 1;
}

bool sendRequest(int fd, const char* verb, const char* name) {
    const std::string request = std::string(verb) + " " + name + "\n";
    return FLsystem::writens(fd, request.data(), int(request.size())) == int(request.size());
}

// A name the request line can carry: no control character.
bool plainName(const char* name) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; p++)
        if (*p < 32 || *p == 127) return false;
    return true;
}

// 720 pixels of blue, green, red rescaled to 640 or 768 by the recorder's integer filters.
void stretchbgr(uint8_t* to, const uint8_t* from, int width) {
    for (int c = 0; c < 3; c++) {
        if (width == 640) {
            for (int g = 0; g < 80; g++) {
                const uint8_t* s = from + g * 9 * 3 + c;
                uint8_t* o = to + g * 8 * 3 + c;
                for (int j = 0; j < 8; j++) o[j * 3] = uint8_t(((8 - j) * s[j * 3] + (j + 1) * s[(j + 1) * 3] + 4) / 9);
            }
        } else {
            for (int g = 0; g < 48; g++) {
                const uint8_t* s = from + g * 15 * 3 + c;
                uint8_t* o = to + g * 16 * 3 + c;
                o[0] = s[0];
                for (int j = 1; j < 15; j++) o[j * 3] = uint8_t((j * s[(j - 1) * 3] + (15 - j) * s[j * 3] + 7) / 15);
                o[15 * 3] = s[14 * 3];
            }
        }
    }
}

// Closes a socket when the transfer ends, however it ends.
struct Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

class Accom : public FLurldriver {
public:
    Accom() {
        set("filter", "auto");
        set("IP", "127.0.0.1");
        set("mode", "fit");
        set("orientation", "topdown");
        set("protocol", "socket");
        set("video", "NTSC");
        set("xstretch", "no");
    }
    const char* name() override { return "Velar Works's Accom Driver v1.0"; }
    void read(FLfile* out) override;
    void write(FLfile* in) override;
    FLurldriver* dup() override { return new Accom; }

private:
    // The settings of one transfer.
    struct Setup {
        const char* host;
        const char* ip;
        const char* filename;
        const char* filter;
        int lines;  // H
        int width;  // W
        bool topdown;
    };
    Setup setup();
};

Accom::Setup Accom::setup() {
    Setup s;
    s.host = FLtext(get("host"));
    s.ip = FLtext(get("IP"));
    s.filename = FLtext(get("filename"));
    s.filter = FLtext(get("filter"));
    const char* protocol = FLtext(get("protocol"));
    if (strcasecmp(protocol, "socket") != 0)
        std::fprintf(stderr, "%s: unsupported protocol (%s), using default\n", s.host, protocol);
    s.lines = strcasecmp(FLtext(get("video")), "pal") == 0 ? FLyuvPalLines : FLyuvNtscLines;
    // Only a lower-case 'y' asks for square pixels.
    s.width =
        FLtext(get("xstretch"))[0] == 'y' ? (s.lines == FLyuvPalLines ? 768 : 640) : FLyuvWidth;
    s.topdown = strcasecmp(FLtext(get("orientation")), "topdown") == 0;
    return s;
}

void Accom::read(FLfile* out) {
    const Setup s = setup();
    std::unique_ptr<ILimage> img(new ILimage(out));
    if (!img->isopen() || img->set(ILimage::K_PACKED, 1) != 0 || img->set(ILimage::K_ORIENT, 0) != 0 ||
        img->set(ILimage::K_SIZE, s.width, s.lines) != 0 || img->set(ILimage::K_CHANNELS, ILimage::C_COLOR) != 0 ||
        img->set(ILimage::K_FORMAT, "YUV") != 0 || img->set(ILimage::K_BYTES, 1) != 0)
        return;
    if (!plainName(s.filename)) {
        std::fprintf(stderr, "%s: bad file name\n", s.host);
        return;
    }
    const int frameBytes = s.lines * FLyuvLineBytes;
    std::vector<uint8_t> frame(static_cast<size_t>(frameBytes));
    std::vector<uint8_t> line(s.width == FLyuvWidth ? 0 : size_t(FLyuvWidth) * 3);

    Socket link;
    link.fd = connectRecorder(s.ip, s.host);
    if (link.fd < 0) return;
    if (!sendRequest(link.fd, "recv", s.filename) || !acknowledged(link.fd)) {
        std::fprintf(stderr, "%s: recv request not acknowledged\n", s.host);
        return;
    }
    // A short frame gives an image without lines, and no message.
    if (FLsystem::readns(link.fd, frame.data(), frameBytes) != frameBytes) return;
    ::close(link.fd);
    link.fd = -1;

    for (int y = 0; y < s.lines; y++) {
        void* pixels = nullptr;
        if (img->bgnline(&pixels, nullptr, nullptr) != 0) return;
        const uint8_t* row = frame.data() + size_t(s.topdown ? s.lines - 1 - y : y) * FLyuvLineBytes;
        uint8_t* to = static_cast<uint8_t*>(pixels);
        if (s.width == FLyuvWidth) {
            FLyuvcodec::decode(row, FLyuvWidth, false, to, FLyuvcodec::BGR);
        } else {
            FLyuvcodec::decode(row, FLyuvWidth, false, line.data(), FLyuvcodec::BGR);
            stretchbgr(to, line.data(), s.width);
        }
        if (img->endline() != 0) return;
    }
}

void Accom::write(FLfile* in) {
    const Setup s = setup();
    if (!plainName(s.filename)) {
        std::fprintf(stderr, "%s: bad file name\n", s.host);
        return;
    }
    ILimage* img = new ILimage(in);
    if (!img->isopen() || img->set(ILimage::K_BYTES, 1) != 0) {
        delete img;
        return;
    }
    // The source owns the stream; operators are deleted tail first.
    std::unique_ptr<ILfilein> source(new ILfilein(img));
    std::unique_ptr<ILfx> conform, widen;
    const char* mode = FLtext(get("mode"));
    if (strcasecmp(mode, "crop") == 0) {
        conform.reset(new ILcrop);
        conform->set("Left", 0);
        conform->set("Bottom", 0);
        conform->set("Right", s.width - 1);
        conform->set("Top", s.lines - 1);
    } else {
        if (strcasecmp(mode, "resize") == 0)
            conform.reset(new ILresampler);
        else
            conform.reset(new ILfit);
        conform->set("XSize", s.width);
        conform->set("YSize", s.lines);
        conform->set("XFilter", s.filter);
        conform->set("YFilter", s.filter);
    }
    ILfx* tail = conform.get();
    bool built = conform->connect(source.get()) == 0;
    if (built && s.width != FLyuvWidth) {
        widen.reset(new ILresampler);
        widen->set("XSize", FLyuvWidth);
        widen->set("YSize", s.lines);
        widen->set("XFilter", s.filter);
        widen->set("YFilter", s.filter);
        built = widen->connect(conform.get()) == 0;
        tail = widen.get();
    }

    const int frameBytes = s.lines * FLyuvLineBytes;
    std::vector<uint8_t> frame(static_cast<size_t>(frameBytes));
    ILline buffers = {nullptr, nullptr, nullptr};
    bool coded = built && tail->init(1.0f, nullptr, 0) == 0;
    if (coded) {
        tail->getbuffers(&buffers, 0);
        // An image of depth alone has no colour line: its frame is black.
        const std::vector<uint8_t> black(size_t(FLyuvWidth) * 4, 0);
        for (int i = 0; i < s.lines && coded; i++) {
            if (tail->readline(&buffers) != 0) {
                coded = false;
                break;
            }
            const uint8_t* pixels = buffers.color ? static_cast<const uint8_t*>(buffers.color) : black.data();
            FLyuvcodec::encode(pixels, FLyuvWidth, false,
                               frame.data() + size_t(s.topdown ? s.lines - 1 - i : i) * FLyuvLineBytes);
        }
        tail->freebuffers(&buffers);
    }

    if (coded) {
        // The whole frame is coded before the recorder is called.
        Socket link;
        link.fd = connectRecorder(s.ip, s.host);
        if (link.fd >= 0) {
            if (!sendRequest(link.fd, "send", s.filename) || !acknowledged(link.fd)) {
                std::fprintf(stderr, "%s: send request not acknowledged\n", s.host);
            } else if (FLsystem::writens(link.fd, frame.data(), frameBytes) != frameBytes) {
                systemError(s.host, errno);
            } else if (!acknowledged(link.fd)) {
                std::fprintf(stderr, "%s: transfert not acknowledged\n", s.host);
            }
        }
    }
    widen.reset();
    conform.reset();
    source.reset();
}

static Accom accomDriver;
