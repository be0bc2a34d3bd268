// Generators and analysis: Stat shows a statistic of its input (type 0 minimum, 1 maximum,
// 2 average, 3 the custom statements) as an image of its own size; Histogram draws the counts
// of its input's values as bars (ignore 1 drops the lowest value, 2 the highest, 3 both;
// maxPerChannel scales each channel to its own tallest bar), PlotScanline the values along
// one of its rows; Info prints a description of each new image that passes through it.

extern "C" {

image Stat(image In, string width = "64", string height = "64", string type = "2",
    string custom = "");
image Histogram(image In, string width = "256", string height = "100", string ignore = "0",
    string maxPerChannel = "0");
image PlotScanline(image In, string width = "256", string height = "256", string line = "0");
image Info(image In);

}
