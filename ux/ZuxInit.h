// The entry of the parameter-control library: the interface calls it at start, which links
// and loads the library, whose static initialisation registers its controls.
#pragma once

void initUX();
