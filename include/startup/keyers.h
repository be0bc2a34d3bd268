// The keyer plug-ins (libzupm, loaded from this folder at start-up).

extern "C" {

// A colour-space keyer: the foreground shot against a coloured screen, the background, the
// garbage and hold-out mattes, a defocused foreground and a replacement image; then the
// settings; then five texts per keying operator (type, amounts A, B and C, active) and, after
// all of them, one sample text per operator, as saved scripts write them. Without operators
// the node keys a pure blue screen.
image Primatte_v2(image foreground, image background = 0, image garbageMatte = 0,
    image holdOutMatte = 0, image defocusedForeground = 0, image replaceImage = 0,
    string version = "2", string clipMode = "0", string output = "1", string arithmetic = "0",
    string processBGColor = "0", string gMatteChannel = "a", string hMatteChannel = "a",
    string replaceMode = "0", string rReplace = "0", string gReplace = "0",
    string bReplace = "0", ....);

// The older form of the same keyer: foreground, background and defocused foreground, four
// settings, then the operators as above.
image Primatte(image foreground, image background = 0, image defocusedForeground = 0,
    string clipMode = "0", string output = "1", string arithmetic = "0",
    string processBGColor = "0", ....);

// The interface's entry of the keyer plug-in, whose panel it registers when it loads;
// answers 0.
int initPm();

}
