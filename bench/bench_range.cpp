// The range and film-log lookups end to end: ten 2048x1556 16-bit RGBA TIFF frames read,
// looked up and written as uncompressed TIFF by `orvx -exec`, with one worker and with
// eight, next to the independent tools doing the same on the same files, once per frame with
// as many threads: `Clamp` of red, green and blue to [0.1, 0.9] against
// `oiiotool --clamp:min=0.1,0.1,0.1,0:max=0.9,0.9,0.9,1`, and `LogRGB` with its film
// defaults against ImageMagick's `-colorspace Log` (its own log curve of the same kind, with
// the same reference black 95 and white 685 on 1023 levels, so the work, not the numbers, is
// what is compared). Figures are medians over the rounds, in milliseconds for the ten frames.
//
// Usage: bench_range [rounds] (default 3). Tools that are not installed are skipped.
#include "frame_bench.h"

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    const std::vector<int> workers = {1, 8};
    printToolTimes("Clamp", workers,
                   timeWithTools("F = Clamp(In, \"0.1\", \"0.1\", \"0.1\", \"0\", \"0.9\", "
                                 "\"0.9\", \"0.9\", \"1\");",
                                 {"--clamp:min=0.1,0.1,0.1,0:max=0.9,0.9,0.9,1"}, {}, workers,
                                 rounds));
    printToolTimes("LogRGB", workers,
                   timeWithTools("F = LogRGB(In);", {}, {"-colorspace", "Log"}, workers, rounds));
    return 0;
}
