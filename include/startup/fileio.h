// The image file operators: inputs that read image files and sequences, with the retiming
// of every image input. Each creator makes its node under the current root and answers its
// output.

extern "C" {

// Reads an image file or sequence (a '#', '@' or printf placeholder stands for the frame
// number, an embedded range such as img.1-50x2#.tif plays those frames as frames 1 to k).
// Texts after the four are the values of the controls a file format adds.
image FileIn(string imageName, string fileFormat = "Auto", string autoAlpha = "0",
    string deInterlacing = "0", ....);
// The same, with every frame converted to 8 bits per channel.
image VFileIn(string imageName, string fileFormat = "Auto", string autoAlpha = "0",
    string deInterlacing = "0", ....);

// One clip captured from a video-tape deck: the frames of the tape range (in timecode and
// duration in the timecode mode; the out timecode follows from them) of the clip named by the
// reel, clip and project names, read from the capture directory under sys.fastMediaPath.
// After the eight texts come the version marker and the project name, then the values of
// the controls a file format adds.
image VTRIn(string autoAlpha = "0", string deInterlacing = "0", string timecodeMode = "24 FPS",
    string inTimecode = "00:00:00:00", string outTimecode = "00:00:00:00",
    string duration = "00:00:00:00", string reelName = "No Name", string clipName = "No Name",
    ....);

// The retiming of an image input: time slide, in point, out point, in mode, out mode.
image IRetime(image In, string timeSlide, string inPoint, string outPoint, string inMode,
    string outMode);
// The retime modes offered to the user, separated by '|'.
const char *xfxGetRTModes();

}

extern "C" {

// Writes its input to an image file per frame (a '#', '@' or printf placeholder stands for
// the frame number) and passes it on; a name beginning with '|' is a command that reads one
// native image stream for the whole sequence, "-" the standard output. Texts after the three
// are the values of the controls a file format adds.
image FileOut(image In, string imageName, string fileFormat = "Auto", ....);
// The same for video: 8 bits per channel, conformed to the script format's frame size by
// the resolution mode, one of the names of xfxVFileOutSizeList.
image VFileOut(image In, string imageName, string fileFormat = "Auto",
    string resolution = "Retain Size", ....);
// The resolution modes of VFileOut, separated by '|'.
const char *xfxVFileOutSizeList();

// Passes its input on and, for a video-tape deck's client rendering a frame into memory,
// conforms the frame to the video size ("fit", "crop", "resize", or any other text for the
// video-out viewer's setting), with the resampling kernel conformFilter, and encodes it into
// the client's frame buffer as 4:2:2 YUV (yuvEncode 1) or verbatim (0). The timecode mode,
// in timecode and duration give the record range on tape; the out timecode follows from
// them. Texts after the eight are not read.
image VTROut(image In, string timecodeMode = "24 FPS", string inTimecode = "00:00:00:00",
    string outTimecode = "00:00:00:00", string duration = "00:00:00:00",
    string yuvEncode = "1", string conformMode = "default", string conformFilter = "default",
    ....);
// The same for files: each frame conformed (the mode chosen once, in any case) and resampled
// to width by height (numbers or expressions) and written by FileOut as a YUV file of the
// height's video format, under the name that zufxGetDBFileName finds for the frame in the
// frame list; frames not listed, or whose file exists already, write nothing. The timecode
// texts and yuvEncode are accepted and not read. Answers FileOut's output.
image VTRFileOut(image In, string timecodeMode = "24 FPS", string inTimecode = "00:00:00:00",
    string outTimecode = "00:00:00:00", string duration = "00:00:00:00",
    string yuvEncode = "1", string conformMode = "default", string conformFilter = "default",
    string frameListFileName = "", string width = "720", string height = "486");
// The file a frame list ("<frame>,<file name>" lines, the frame in C notation) names for the
// frame nearest to the time, the first line for it winning, while that file does not exist;
// else the empty name.
const char *zufxGetDBFileName(const char *frameListFileName, float time);

}

extern "C" {

// The TIFF writer's choices offered to the user, separated by '|': the row orders, the
// byte orders and the codecs.
const char *xfxGetTiffOrientations();
const char *xfxGetTiffByteOrders();
const char *xfxGetTiffCodecs();

}

extern "C" {

// Keeps the rendered frames of its input in the time range on disk under cachePath (a
// directory per pixel-unit scale, a raw file per frame and an index) while its _control is
// 1, and serves every frame whose stored image is still its input's from there.
image Commit(image In, string cachePath, string timeRange, ....);

// The frame sizes of the YUV writer offered to the user, separated by '|'.
const char *xfxGetYuvFormats();

}
