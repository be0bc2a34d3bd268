// The filters of the image-operator library.

extern "C" {

// The names of the resampling kernels, "|"-separated, for the filter menus.
const char *xfxFilterList();

}
