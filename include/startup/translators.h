// The image file translators of the image-operator library.

extern "C" {

// Every format the file inputs read, and every format the file outputs write, for the
// format menus: "Auto", then entries such as "Tiff{tif;tiff}" (a format name and its file
// name extensions) in byte order, separated by '|'.
const char *xfxRFormatList();
const char *xfxWFormatList();

}
