// The video-out viewer: one instance per process, made on first use. For now it only
// exists; it shows nothing on a video device yet.
#pragma once

class ZuiVHViewer {
public:
    static ZuiVHViewer* getInstance();

private:
    ZuiVHViewer() = default;
};
