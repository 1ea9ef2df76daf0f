# reduceFast (transform/angleFastPaths.h), from kShortLimit to kMediumLimit:
# Cody and Waite's four-part pi/512. The products by kStep1 to kStep3 are
# exact (j below 2^27, the constants of 26 bits); each twoSum is exact, so
# its error term is written as the exact difference. x > 0 is enough (the
# code is odd in x).
# models: angleFastPaths.h reduceFast 0a1467713c4109a0
# not used here: kShortFastSumLimit, kShortReducedError, kShortStep1, kShortStep2 (reduceShort.g)
@rnd = float<ieee_64, ne>;
@nearest = int<ne>;
x = rnd(X);

product = rnd(x * @kInverseStep@);
j = nearest(product);
a1 = rnd(j * @kStep1@);
t1 = rnd(x - a1);
a2 = rnd(j * @kStep2@);
s = rnd(t1 - a2);
se = (t1 - a2) - s;
a3 = rnd(j * @kStep3@);
h = rnd(s - a3);
e = (s - a3) - h;
a4 = rnd(j * @kStep4@);
g = rnd(h - a4);
ge = (h - a4) - g;
low = rnd(ge + rnd(e + se));
remainder = g + low;  # hi + lo, by the last (exact) twoSum

step = Pi / 512;
exact = x - j * step;
kept = @kStep1@ + @kStep2@ + @kStep3@;

# A double of at least 32 is a multiple of 2^-47.
{ x in [@kShortLimit@, @kMediumLimit@] /\ @FIX(x, -47)
  /\ Pi in [3.14159265358979323846264338327950288419716939937510,
            3.14159265358979323846264338327950288419716939937511]
  -> |remainder - exact| <= @kMediumReducedError@
     /\ |remainder| <= @kRemainderLimit@
     /\ a1 - j * @kStep1@ in [0, 0] /\ a2 - j * @kStep2@ in [0, 0]
     /\ a3 - j * @kStep3@ in [0, 0] /\ t1 - (x - a1) in [0, 0] }

remainder - exact -> (low - (ge + (e + se))) + (t1 - (x - a1)) - (a1 - j * @kStep1@)
                     - (a2 - j * @kStep2@) - (a3 - j * @kStep3@) - (a4 - j * @kStep4@)
                     + j * (step - kept - @kStep4@);
low - (ge + (e + se)) -> (low - (ge + rnd(e + se))) + (rnd(e + se) - (e + se));
exact -> step * ((x * (512 / Pi - @kInverseStep@) - (product - x * @kInverseStep@)) - (j - product)) { Pi <> 0 };
x - a1 -> exact + j * (step - @kStep1@) - (a1 - j * @kStep1@);
t1 - a2 -> exact + j * (step - @kStep1@ - @kStep2@) + (t1 - (x - a1)) - (a1 - j * @kStep1@) - (a2 - j * @kStep2@);
s - a3 -> (s - (t1 - a2)) + (t1 - a2) - a3;
h - a4 -> (h - (s - a3)) + (s - a3) - a4;
$ x in 64;
