// The tracking plug-in (libzutk, loaded from this folder at start-up).

extern "C" {

// A node that follows named points through the frames of trackRange: the settings, the
// reference frame at which the boxes are placed, then for each track 16 texts from its name
// to Enabled (name, X, Y, Correlation, Left, Right, Bottom, Top, LeftSearch, RightSearch,
// BottomSearch, TopSearch, CenterX, CenterY, Visible, Enabled), as saved scripts write them.
// Without tracks it makes one, track1. The image passes through unchanged.
image Tracker(image In, string trackRange = "1", string subPixelResolution = "1/16",
    string matchSpace = "luminance", string referenceTolerance = "0.75",
    string referenceBehavior = "use start frame", string failureTolerance = "0.5",
    string failureBehavior = "stop", string limitProcessing = "0", string referenceFrame = "1",
    ....);

// A node that removes the motion of its input by following one, two or four tracked points:
// applyTransform, inverseTransform, trackType ("1 point", "2 point" or "4 point"), the four
// positions with the apply switches, the filters, transformation order, motion blur and the
// reference frame (22 texts), then, as saved scripts write them, the tracking reference
// frame, the tracker's settings, limitProcessing and nine texts per track (name, pattern box
// left, right, bottom, top, search box left, right, bottom, top).
image Stabilize(image In, string applyTransform, string inverseTransform, string trackType,
    string track1X, string track1Y, string applyX, string applyY, string track2X,
    string track2Y, string applyScale, string applyRotate, string track3X, string track3Y,
    string track4X, string track4Y, string xFilter, string yFilter, string transformationOrder,
    string motionBlur, string shutterTiming, string shutterOffset, string refFrame, ....);

// A node that lays its Foreground onto its Background following one, two or four points
// tracked in the Background: applyTransform, trackType ("1 point", "2 point" or "4 point"),
// the four track positions with the apply switches, the four source positions, the filters,
// motion blur, the reference frame, outputType ("Background", "Foreground", or the composite:
// "Over", "Atop", "IAdd", "IMult", "Inside", "ISub", "ISubA", "Mix", "Outside", "Screen") and
// clipMode (30 texts), then, as saved scripts write them, the version text, the tracking
// reference frame, the tracker's settings, limitProcessing and nine texts per track (name,
// pattern box left, right, bottom, top, search box left, right, bottom, top).
image MatchMove(image Foreground, image Background, string applyTransform, string trackType,
    string track1X, string track1Y, string applyX, string applyY, string track2X,
    string track2Y, string applyScale, string applyRotate, string track3X, string track3Y,
    string track4X, string track4Y, string source1XPosition, string source1YPosition,
    string source2XPosition, string source2YPosition, string source3XPosition,
    string source3YPosition, string source4XPosition, string source4YPosition, string xFilter,
    string yFilter, string motionBlur, string shutterTiming, string shutterOffset,
    string refFrame, string outputType, string clipMode, ....);

// The commands of a track row's pop-up menu in a tracker's panel (the "row" menu of the
// interface). Each acts on the track row at or above the widget whose pop-up was opened and
// does nothing elsewhere. Load copies a chosen track's X, Y and Correlation into the row's
// track; Link makes its X and Y follow a chosen track's; LoadFile reads a track file's first
// block into it; Save appends it to a track file; Clear empties its position, boxes, centre
// and correlation; Average makes it follow the mean of up to four other tracks; Smooth
// smooths a chosen track's key curves, pass after pass.
void xuiTrackPCtrlLoad();
void xuiTrackPCtrlLink();
void xuiTrackPCtrlLoadFile();
void xuiTrackPCtrlSave();
void xuiTrackPCtrlClear();
void xuiTrackPCtrlAverage();
void xuiTrackPCtrlSmooth();
// The plug-in's entry point, which does nothing: 0.
int initTk();

}
