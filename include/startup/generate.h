// Generators and analysis: Stat shows a statistic of its input (type 0 minimum, 1 maximum,
// 2 average, 3 the custom statements) as an image of its own size.

extern "C" {

image Stat(image In, string width = "64", string height = "64", string type = "2",
    string custom = "");

}
