# reduceFast (transform/angleFastPaths.h), below kShortLimit: the exact sum
# hi + lo = t1 - p2 is formed by fastTwoSum, exact when |t1| >= |p2|, where
# |t1| >= kShortFastSumLimit, and by twoSum below it; so |p2| = |j
# kShortStep2| rounded must stay at most kShortFastSumLimit, for j =
# nearest(x * kInverseStep rounded), x up to kShortLimit (x > 0 is enough:
# the code is odd in x). Apart from reduceShort.g, whose case split this
# goal would slow down twofold.
# models: angleFastPaths.h reduceFast 0a1467713c4109a0
# not used here: kMediumLimit, kMediumReducedError, kStep1, kStep2, kStep3, kStep4 (reduceMedium.g)
# not used here: kShortReducedError, kShortStep1 (reduceShort.g)
@rnd = float<ieee_64, ne>;
@nearest = int<ne>;
x = rnd(X);
product = rnd(x * @kInverseStep@);
j = nearest(product);
p2 = rnd(j * @kShortStep2@);

{ x in [0, @kShortLimit@] -> |p2| <= @kShortFastSumLimit@ }
