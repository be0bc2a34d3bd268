// The Cineon translator's menu texts: the flavors of the readers' and writers' `flavor`
// setting and the writers' orientations, each a list separated by '|'.

extern "C" {

const char *xfxGetCineonTypes();
const char *xfxGetCineonOrientations();

}
