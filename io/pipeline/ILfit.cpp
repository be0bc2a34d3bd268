// The fit: its inner resampler reads the fit's own input through a bare input link (the
// input keeps the fit as its output), and its inner crop, fed by the resampler, is what the
// fit delivers.
#include "ILfit.h"

#include "ILcrop.h"
#include "ILresampler.h"

ILfit::ILfit() : resampler(nullptr), crop(nullptr) {
    fxtype = IL_FIT;
    def("XSize", "w");
    def("YSize", "h");
    def("XFilter", "auto");
    def("YFilter", "auto");
}

ILfit::~ILfit() {
    reset();
}

void ILfit::reset() {
    if (resampler) resampler->input = nullptr; // the fit's input is not the resampler's
    delete crop;
    delete resampler;
    crop = nullptr;
    resampler = nullptr;
}

int ILfit::initFX(float t) {
    int X, Y;
    if (evalX("XSize", &X) != 0 || evalY("YSize", &Y) != 0) return -1;
    if (X == desc.width && Y == desc.height) {
        reset();
        return 0;
    }
    const float sx = float(X) / float(desc.width), sy = float(Y) / float(desc.height);
    float rx, ry;
    if (sy > sx) {
        rx = float(X);
        ry = sx * float(desc.height) + 0.5f;
    } else {
        ry = float(Y);
        rx = sy * float(desc.width) + 0.5f;
    }
    if (!resampler) {
        resampler = new ILresampler;
        crop = new ILcrop;
        resampler->settree(tree);
        crop->settree(tree);
        crop->connect(resampler);
        resampler->nopixsize = 1;
        crop->nopixsize = 1;
    }
    resampler->set("XSize", rx);
    resampler->set("YSize", ry);
    resampler->set("XFilter", get("XFilter"));
    resampler->set("YFilter", get("YFilter"));
    crop->set("Left", 0.5f * (rx - float(X)));
    crop->set("Bottom", 0.5f * (ry - float(Y)));
    crop->set("Right", X);
    crop->set("Top", Y);
    crop->set("Relative", 1);
    resampler->input = input;
    if (crop->init(t, IL_NOROI, pass) != 0) return -1;
    desc = crop->desc;
    return 0;
}

int ILfit::initROI(ILroi* r) {
    if (!crop) return 0;
    resampler->input = input;
    return crop->init(desc.time, r, pass);
}

int ILfit::readline(ILline* line) {
    if (!crop) return ILfx::readline(line);
    resampler->input = input;
    return crop->readline(line);
}

int ILfit::skipline(int n) {
    if (!crop) return ILfx::skipline(n);
    resampler->input = input;
    return crop->skipline(n);
}
