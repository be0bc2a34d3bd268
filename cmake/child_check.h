// A test part that needs a process of its own: one that sets what the process computes once
// (the include path, the start-up code, the user files folder) or looks at what must be as
// at the start (no format registered yet). The tests of a program share one process in the
// sanitizer runs, so such a part runs in a child: EXPECT_EXIT(part(), ExitedWithCode(0), "")
// under the "threadsafe" death-test style, which starts the test program again to run this
// test alone. In the child a check that did not hold is reported and ends it with status 2.
#pragma once

#include <iostream>
#include <unistd.h>

#define CHILD_CHECK(cond, what)                                                                    \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::cerr << "failed: " << what << "\n";                                               \
            _exit(2);                                                                              \
        }                                                                                          \
    } while (0)
