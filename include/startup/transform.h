// The transform operators of the image-operator library. Each creator makes its node under
// the current root, feeds it from the given image and answers its output.

extern "C" {

// The separable resampler: output size, kernel names, kernel scales, the margins on the
// input side (left, bottom, right, top) and on the output side, the force flags, whether the
// domain of definition is clipped to the frame, and whether kernel weight outside the input
// goes to the background. Resampler is the same function under the node's class name, the
// name saved scripts call.
image Resample(image In, string outWidth, string outHeight, string xFilter, string yFilter,
               string xKernelScale, string yKernelScale, string inLMargin, string inBMargin,
               string inRMargin, string inTMargin, string outLMargin, string outBMargin,
               string outRMargin, string outTMargin, string xForce, string yForce,
               string _clipDod, string _blackOut);
image Resampler(image In, string outWidth, string outHeight, string xFilter, string yFilter,
                string xKernelScale, string yKernelScale, string inLMargin, string inBMargin,
                string inRMargin, string inTMargin, string outLMargin, string outBMargin,
                string outRMargin, string outTMargin, string xForce, string yForce,
                string _clipDod, string _blackOut);

}
