// The entry of the parameter-control library: the interface calls it at start, which links
// and loads the library, whose static initialisation registers its controls.
#pragma once

extern "C" {
// Does nothing and answers 0.
int initUX();
}
