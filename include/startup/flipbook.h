// The flipbook views: each shows its input in the flipbook viewer, frame by frame as the
// script renders. View plays the frames at a zoom, Compare against a named image, Monitor
// in a monitor window of a mode and size.

extern "C" {

image View(image In, string zoom = "1");
image Compare(image In, string zoom = "1", string compareName = "");
image Monitor(image In, string monitorMode = "0", string xMonitor = "360",
    string yMonitor = "243");

}
