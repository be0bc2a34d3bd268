// Test operators of the main program's tests, loaded from this start-up directory.

extern "C" {

// A source of width by height pixels; with fail non-zero every frame fails to read.
image OrvxSource(string width, string height, string fail = "0");
// A pattern that changes with the frame at 1, 2 or 4 bytes per channel; every strip it is
// asked for appends a line to logFile.
image OrvxCount(string width, string height, string bytes, string logFile);
// A file output that appends one line per rendered frame to logFile.
image OrvxWrite(image In, string logFile, string format = "");
// Sets the named plug of the node that makes In from the text and answers In.
image OrvxSet(image In, string plug, string value);
// Appends text to the file named by ORVX_TEST_LOG and answers its input.
image OrvxEcho(image In, string text);
// Appends a line of text to the file named by ORVX_TEST_LOG.
void OrvxLog(const char *text);
// Appends the text of the named plug of the node that makes In ("null" without In) to the
// file named by ORVX_TEST_LOG and answers In.
image OrvxLogPlug(image In, const char *plug);
// Marks the render queue's dispatcher busy.
void OrvxMarkQueueBusy();
// Shows the node that makes In in the interface's viewer and answers In.
image OrvxView(image In);
// Shows the parameters of the current script's node of that name in the first parameter
// window (gui._tweakedNode).
void OrvxTweak(const char *node);

}
