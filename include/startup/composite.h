// The compositing operators of the image-operator library. Each creator makes its node under
// the current root, feeds it from the given images and answers its output. Omitted arguments
// take the node's own defaults.

extern "C" {

// The Foreground with the channels named by `channels` (r, g, b, a, z) taken from the
// Background; clipMode 0 keeps the Foreground's size, any other value the Background's.
image Copy(image Foreground, image Background, string clipMode = "0", string channels = "");

// The Foreground laid over the Background through its alpha; preMultiply multiplies the
// Foreground's colour by its alpha first, addMattes adds the two alphas.
image Over(image Foreground, image Background, string clipMode = "0", string preMultiply = "0",
    string addMattes = "0");

// The Foreground inside the Background's matte, laid over the Background.
image Atop(image Foreground, image Background, string clipMode = "0");

// The Foreground times the Background's alpha.
image Inside(image Foreground, image Background, string clipMode = "0");

// The Foreground times the complement of the Background's alpha.
image Outside(image Foreground, image Background, string clipMode = "0");

// Each input outside the other's matte, added (useMatte 1); or each channel with its
// counterpart alone (useMatte 0).
image Xor(image Foreground, image Background, string clipMode = "0", string useMatte = "0");

// Each channel of r, g, b, a: a + b - a*b.
image Screen(image Foreground, image Background, string clipMode = "0");

// The Foreground and the Background mixed through one channel of Key (the first character of
// `channel`: r, g, b, else alpha): 0 keeps the Foreground, the full value times `percent`
// shows the Background; invert uses 1 - key.
image KeyMix(image Foreground, image Background, image Key, string clipMode = "0",
    string channel = "A", string percent = "100", string invert = "0");

// One of the images passed on unchanged: `branch` 1 or below is In, 2 the next image, and so
// on, beyond the last image the last. The images not chosen are not evaluated.
image Select(string branch, image In, ....);

// Limits what the node of `target` does to the area of the mask image: the node's users then
// see its input where the mask channel (r, g, b, else alpha) is 0 and its result where it is
// full. The node is changed in place and `target` is answered.
image Mask(image target, image mask, string maskChannel = "A", string maskPercent = "100",
    string invertMask = "0", string enableMask = "1");

// Bypasses the node of `target`: its users receive its input unchanged and the node is not
// evaluated for them. The node is changed in place and `target` is answered.
image Ignore(image target);

// The arithmetic layer operators: the Background is scaled by `percent` (a negative value turns
// the operation around, 0 passes the Foreground through) and combined channel by channel;
// integer depths are limited to their range. IAdd adds, ISub subtracts, ISubA takes the
// absolute difference.
image IAdd(image Foreground, image Background, string clipMode = "0", string percent = "100");
image ISub(image Foreground, image Background, string clipMode = "0", string percent = "100");
image ISubA(image Foreground, image Background, string clipMode = "0", string percent = "100");

// Channel by channel the larger (Max) or smaller (Min) of the two, the Foreground blended
// towards it by `percent`; alpha goes with the colours, depth is the Foreground's.
image Max(image Foreground, image Background, string clipMode = "0", string percent = "100");
image Min(image Foreground, image Background, string clipMode = "0", string percent = "100");

// The Foreground faded towards the Background by `percent` on the channels named by
// `channels` (r, g, b, a); depth is the Foreground's.
image Mix(image Foreground, image Background, string clipMode = "0", string percent = "50",
    string channels = "rgba");

// The Foreground times (IMult) or divided by (IDiv) the Background, after the Background is
// pulled towards 1 by `percent`; ignoreZero keeps zero pixels (IMult) or zero divisors (IDiv)
// out of the operation. IMult multiplies depth too, IDiv leaves it.
image IMult(image Foreground, image Background, string clipMode = "0", string percent = "100",
    string ignoreZero = "0");
image IDiv(image Foreground, image Background, string clipMode = "0", string percent = "100",
    string ignoreZero = "1");

// Where the two agree: a pixel's colour is common when red, green and blue each differ by at
// most their tolerances (1 is the full range), its alpha when alpha does. mode 0 keeps the
// Foreground where common, 1 where not, 2 a white matte of the common parts, 3 a black one,
// 4 a matte falling off with the difference; other modes count as the nearest.
image Common(image Foreground, image Background, string clipMode = "0", string mode = "0",
    string rTol = "0", string gTol = "0", string bTol = "0", string aTol = "0");

// Two images combined channel by channel by script expressions of the Foreground's pixel (r,
// g, b, a in 0..1 at every depth, z), the Background's (r2, g2, b2, a2, z2), the position (x,
// y, pixel centres in pixel units) and any plug the node's scope resolves; a channel's own
// name ("r" for rExpr) leaves it as the Foreground's.
image LayerX(image Foreground, image Background, string rExpr = "r", string gExpr = "g",
    string bExpr = "b", string aExpr = "a", string zExpr = "z");

// Composited by depth: at each pixel the input with the smaller depth (the larger with
// invert) lies over the other; within `tolerance` of each other's depth both stacking orders
// are averaged.
image ZCompose(image Foreground, image Background, string clipMode = "0", string invert = "0",
    string tolerance = "0");

// The Foreground with a new matte, one channel of the Background (the first letter of
// `matteChannel`: a, r, g or b); matteMult multiplies the Foreground's colour by it,
// invertMatte takes its complement.
image SwitchMatte(image Foreground, image Background, string clipMode = "0",
    string matteChannel = "A", string matteMult = "1", string invertMatte = "0");

// The Foreground, with the Background let through where the constraints that `type` switches
// on all hold: 1 inside the box left..right by bottom..top (parameter pixels, right and top
// exclusive), 2 where a channel differs by at most its tolerance (thresholdType 0; at least,
// otherwise; r, g and b together unless tReplace), 4 on the channels named by `channels`, 8 on
// the rows of one field (`field` 0 holds the top row). invert swaps the two inputs.
image Constraint(image Foreground, image Background, string clipMode = "0", string type = "0",
    string left = "0", string right = "0", string bottom = "0", string top = "0",
    string rTol = "0", string gTol = "0", string bTol = "0", string aTol = "0",
    string thresholdType = "0", string tReplace = "0", string channels = "", string field = "0",
    string invert = "0");

// The two images combined by the two-input operation named by `operation` (Atop, Common,
// Constraint, Copy, IAdd, IDiv, IMult, Inside, Interlace, ISub, ISubA, Max, Min, Mix, Outside,
// Over, Screen, SwitchMatte, Under, Xor, ZCompose), followed by the values of that
// operation's settings in order, clipMode first.
image Layer(image Foreground, image Background, string operation, ....);

}
