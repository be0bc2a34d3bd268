// The JPEG translator and the error manager its nodes give libjpeg.
#include "ZuxJPegTranslator.h"

#include "ZuiFile.h"
#include "ZuxJPegReader.h"
#include "ZuxJPegWriter.h"

#include <jerror.h>

ZUX_DEFINE_TRANSLATOR(ZuxJPegTranslator, ZuxJPegReader, ZuxJPegWriter)

namespace {

void errorExit(j_common_ptr cinfo) {
    ZuxJPegError* e = reinterpret_cast<ZuxJPegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

void quiet(j_common_ptr) {}

// Warnings are kept for the node, the first one's text with them, except that the end of a
// file cut short is an error: the image would come back with made-up rows.
void emit(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) errorExit(cinfo);
    ZuxJPegError* e = reinterpret_cast<ZuxJPegError*>(cinfo->err);
    if (e->warnings++ == 0) (*cinfo->err->format_message)(cinfo, e->warning);
    cinfo->err->num_warnings++;
}

} // namespace

jpeg_error_mgr* ZuxJPegError::install() {
    jpeg_std_error(&pub);
    pub.error_exit = errorExit;
    pub.output_message = quiet;
    pub.emit_message = emit;
    message[0] = 0;
    warning[0] = 0;
    warnings = 0;
    return &pub;
}

int ZuxJPegTranslator::checkHeader(ZuiFile& file) const {
    unsigned char b[2];
    return file.read(b, 2) == 2 && b[0] == 0xFF && b[1] == 0xD8;
}
