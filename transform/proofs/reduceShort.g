# reduceFast (transform/angleFastPaths.h), below kShortLimit: x = j pi/512 +
# (hi + lo), with j = nearest(x * kInverseStep rounded), the product by
# kShortStep1 exact and hi + lo = t1 - p2 exactly (fastTwoSum or twoSum).
# The code is odd in x (rounding to nearest is symmetric, and so is adding
# the shifter), so x > 0 is enough; below kTiny the reduction is not used.
# models: angleFastPaths.h reduceFast 0a1467713c4109a0
# not used here: kMediumLimit, kMediumReducedError, kStep1, kStep2, kStep3, kStep4 (reduceMedium.g)
# not used here: kShortFastSumLimit (reduceShortSum.g)
@rnd = float<ieee_64, ne>;
@nearest = int<ne>;
x = rnd(X);

product = rnd(x * @kInverseStep@);
j = nearest(product);  # (product + 0x1.8p52) - 0x1.8p52
p1 = rnd(j * @kShortStep1@);
t1 = rnd(x - p1);
p2 = rnd(j * @kShortStep2@);
remainder = t1 - p2;  # hi + lo

step = Pi / 512;
exact = x - j * step;

# A double of at least 2^-9 is a multiple of 2^-61.
{ (x in [@kTiny@, 1b-9] \/ (x in [1b-9, @kShortLimit@] /\ @FIX(x, -61)))
  /\ Pi in [3.14159265358979323846264338327950288419716939937510,
            3.14159265358979323846264338327950288419716939937511]
  -> |remainder - exact| <= @kShortReducedError@
     /\ |remainder| <= @kRemainderLimit@
     /\ p1 - j * @kShortStep1@ in [0, 0]
     /\ t1 - (x - p1) in [0, 0] }

remainder - exact -> (t1 - (x - p1)) - (p1 - j * @kShortStep1@) - (p2 - j * @kShortStep2@)
                     + j * (step - @kShortStep1@ - @kShortStep2@);
exact -> step * ((x * (512 / Pi - @kInverseStep@) - (product - x * @kInverseStep@)) - (j - product)) { Pi <> 0 };
x - p1 -> exact + j * (step - @kShortStep1@) - (p1 - j * @kShortStep1@);
$ x in (1b-9, 1b-6, 1b-3, 1, 8);
