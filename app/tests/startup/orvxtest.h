// Test operators of the main program's tests, loaded from this start-up directory.

extern "C" {

// A source of width by height pixels; with fail non-zero every frame fails to read.
image OrvxSource(string width, string height, string fail = "0");
// A file output that appends one line per rendered frame to logFile.
image OrvxWrite(image In, string logFile, string format = "");
// Appends text to the file named by ORVX_TEST_LOG and answers its input.
image OrvxEcho(image In, string text);

}
