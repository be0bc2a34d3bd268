// VTROut: the output node whose frames go to a video-tape deck. Its input passes through on
// Out unchanged; its secondary chain conforms each rendered frame to the video frame size
// (_outWidth by _outHeight), makes it 8 bits per channel, re-interlaces it and encodes it
// into the frame buffer its client supplies (_outFileName), two bytes a pixel: 8-bit 4:2:2
// Cb Y0 Cr Y1 with yuvEncode on (the YUV writer's encoder, FLyuvcodec), the channels as they
// are with it off (red as Y, green as Cb, blue as Cr). The buffer's first line is the image's
// top row.
//
// The node never talks to the deck. Its client (the deck control) renders a frame into
// memory so: _rendering and the settings' render switch on; _outFileName, _outWidth and
// _outHeight set to a buffer of 2 x width x height bytes and its size; the script executed
// at the frame's time; render and _rendering off again. With render off (the constructor's
// choice) nothing is written. A render with no buffer set is reported and writes nothing;
// rows and columns past the buffer's size are never written.
//
// Secondary chain: In -> the base's re-interlacer (off) -> Bytes (_ourBytes, 8 bits) ->
// ReInterlace (on) -> Select of Fit (branch 1), Window (2, the image centred in the frame
// when smaller, its left and bottom part when larger) and Resampler (3) -> a final
// point-sampling Resampler to the frame size -> the secondary output. conformMode "fit",
// "crop" or "resize" (exactly) chooses the branch; any other text follows the setting
// gui._vhViewerConform as it changes (0 or less Fit, 1 Window, 2 or more Resampler).
//
// It also carries the record range on tape as VTRIn does: _inTime and _duration in frames
// of the timecode mode are the truth, inTimecode, outTimecode (exclusive) and duration
// their texts, kept in step whichever is edited (lockDuration: an edited out point moves the
// in point rather than the length).
//
// With the file-output flag set the node saves itself as a VTRFileOut call (that command
// builds a file-writing graph of other nodes, ZuiVtrFileOut.cpp), the frame list, width and
// height after its own arguments.
#pragma once

#include "ZuiBData.h"
#include "ZuiIOutput.h"
#include "ZuiPlugTable.h"
#include "ZuiTimecode.h"

class ZuiBytes;
class ZuiFit;
class ZuiRCrop;
class ZuiResampler;
class ZuiSelect;

// The record range (frames, then the texts); whether an edited out point keeps the length;
// the encoding; the client's render flag; the conform mode, its number and the kernel; the
// frame list of the file-output form; the client's frame buffer and its size; the depth the
// chain makes.
#define ZUI_VTROUT_PLUGS(P)                                                                        \
    P(InTime, "_inTime", Int, "0", Hidden)                                                         \
    P(DurationFrames, "_duration", Int, "0", Hidden)                                               \
    P(TimecodeMode, "timecodeMode", String, nullptr, 0)                                            \
    P(InTimecode, "inTimecode", String, nullptr, 0)                                                \
    P(OutTimecode, "outTimecode", String, nullptr, 0)                                              \
    P(DurationText, "duration", String, nullptr, 0)                                                \
    P(LockDuration, "lockDuration", Int, "1", 0)                                                   \
    P(YuvEncode, "yuvEncode", Int, "1", 0)                                                         \
    P(Rendering, "_rendering", Int, "0", Hidden)                                                   \
    P(ConformMode, "conformMode", String, "default", 0)                                            \
    P(ConformModeInt, "_conformModeInt", Int, nullptr, Hidden)                                     \
    P(ConformFilter, "conformFilter", String, "default", 0)                                        \
    P(FrameListFileName, "_frameListFileName", String, "", Hidden)                                 \
    P(OutFileName, "_outFileName", Pointer, "0", Hidden)                                           \
    P(OutWidth, "_outWidth", Int, "0", Hidden)                                                     \
    P(OutHeight, "_outHeight", Int, "0", Hidden)                                                   \
    P(OurBytes, "_ourBytes", Int, "1", Hidden)

class ZuiVtrOut : public ZuiIOutput {
public:
    ZUI_PLUG_TABLE(ZUI_VTROUT_PLUGS)
    // Registered as "VTROut" under "ZuiIOutput"; className reads "VTRFileOut" with the
    // file-output flag.
    ZUI_NODE_CLASS();
    static const ZuiName& fileOutputClassName();

    ZuiVtrOut();
    ~ZuiVtrOut() override;
    int notify(ZuiPlug* p) override;
    int eval(ZuiPlug* p) override;
    int serialize(ZuiFile& f, int mode) override;
    int bgnExec() override;
    void bgnOutput(void*& colour, float*& depth, int& colourSkip, int& depthSkip, int y,
                   int n) override;
    void endOutput(int failed) override;

    // The record range: in point and length in frames, and the exclusive out point (getIn and
    // getOut are the image plugs of the base; getTimecodeMode the plug of the mode's name).
    int getDuration() const { return const_cast<ZuiVtrOut*>(this)->getDurationFrames()->asInt(); }
    int getInFrame() const { return const_cast<ZuiVtrOut*>(this)->getInTime()->asInt(); }
    int getOutFrame() const { return getInFrame() + getDuration(); }
    ZuiTimecodeMode getTimecodeModeRecord() const { return m_mode; }

    // The file-output flag (saved as a VTRFileOut call); nothing in the system sets it but a
    // client that means the node to stand for that command's graph.
    bool isFileOutput() const { return m_fileOutput; }
    void setFileOutput(bool on) { m_fileOutput = on; }

    // The plugs a client sets and reads.
    ZuiPlug* inTime() const { return getInTime(); }
    ZuiPlug* duration() const { return getDurationFrames(); }
    ZuiPlug* timecodeModeString() const { return getTimecodeMode(); }
    ZuiPlug* yuvEncode() const { return getYuvEncode(); }
    ZuiPlug* rendering() const { return getRendering(); }
    ZuiPlug* outBuffer() const { return getOutFileName(); }
    ZuiPlug* outBufferWidth() const { return getOutWidth(); }
    ZuiPlug* outBufferHeight() const { return getOutHeight(); }
    ZuiPlug* frameListFileName() const { return getFrameListFileName(); }
    ZuiPlug* conformMode() const { return getConformMode(); }
    ZuiPlug* conformKernel() const { return getConformFilter(); }
    ZuiIPlug* getPOut() const { return m_secOut; }

    // The inner nodes of the secondary chain.
    ZuiBytes* getBytes() const { return m_bytes; }
    ZuiReInterlace* getInnerReInterlace() const { return m_innerRI; }
    ZuiFit* getFit() const { return m_fit; }
    ZuiRCrop* getCrop() const { return m_crop; }
    ZuiResampler* getResize() const { return m_resize; }
    ZuiSelect* getSelect() const { return m_select; }
    ZuiResampler* getFinal() const { return m_final; }

    // The crop branch's window corner, as expressions of its input's size and its own
    // window size.
    static const char* const cropLeftText;
    static const char* const cropBottomText;

private:
    // The texts of a frame number in the node's mode, and the frame of a text.
    ZuiName tc(int frame) const { return ZuiTimecode::timecodeName(frame, m_mode); }
    ZuiName dur(int frames) const { return ZuiTimecode::durationName(frames, m_mode); }
    int idx(const ZuiName& text) const { return ZuiTimecode::getTimeIndex(text.text(), m_mode); }

    bool m_fileOutput = false;
    ZuiTimecodeMode m_mode;
    ZuiBuffer m_strip;
    ZuiIRect m_region;
    // The missing frame buffer was reported in this pass.
    bool m_reported = false;

    ZuiBytes* m_bytes;
    ZuiReInterlace* m_innerRI;
    ZuiFit* m_fit;
    ZuiRCrop* m_crop;
    ZuiResampler* m_resize;
    ZuiSelect* m_select;
    ZuiResampler* m_final;
};

extern "C" {
// In and the texts timecodeMode, inTimecode, outTimecode (never read), duration, yuvEncode,
// conformMode and conformFilter; texts past them are not read.
#define ZUI_VTROUT_CALL(T, I)                                                                      \
    I(In)                                                                                          \
    T(TimecodeMode) T(InTimecode) T(OutTimecode) T(Duration) T(YuvEncode) T(ConformMode)           \
        T(ConformFilter)
ZUI_COUNTED_DECL(VTROut);
}
