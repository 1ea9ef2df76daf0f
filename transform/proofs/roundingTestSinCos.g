# roundsSurelyAt with the sine's and cosine's bounds (transform/
# angleFastPaths.h): the parts are within kScaleError scale + reduction
# (combine); the test takes e = kScaleRelative scale + reduction, rounded,
# and rounds lo +- e without renormalising. Its ends must fall outside
# lo +- that bound. Scaled so that scale (>= |hi|) is in [1, 2]; |lo| <=
# 2^-16.5 |hi| (combine). The reduction's error is at most 2^-20 of the
# scale: it is under 2^-87, and the scale at least |hi| ~ |r| when the table
# value A is 0 (else over 2^-8), where |r| >= 2^-62 since no double lies
# within 2^-61 of a nonzero multiple of pi/2 (below kTiny the fast path is
# not taken; a remainder of 2^-33, as for cos(0x1.921fb54p+0), gives 2^-54).
# hi is nonzero: sinCosCombine.g proves it for A nonzero, and
# sinCosCombineAtZero.g (hi = r1) for A zero.
# proven elsewhere: hi <> 0 (sinCosCombine.g, sinCosCombineAtZero.g)
# models: angleFastPaths.h roundsSurelyAt f9a2580a946ec27d
# models: angleFastPaths.h roundedSinCos 565055e990f603e8
@rnd = float<ieee_64, ne>;
hi = rnd(Hi); lo = rnd(Lo); scale = rnd(Scale); reduction = rnd(Reduction);
bound = scale * @kScaleError@ + reduction;
e = rnd(rnd(scale * @kScaleRelative@) + reduction);
upper = rnd(lo + e);
lower = rnd(lo - e);

{ scale in [1, 2] /\ |hi / scale| <= 1 /\ |lo / hi| <= 0x1.6a09e667f3bcdp-17
  /\ reduction in [0, 1b-20]
  -> upper - (lo + bound) >= 0 /\ (lo - bound) - lower >= 0 }

upper - (lo + bound) -> (upper - (lo + e)) + (e - bound);
(lo - bound) - lower -> (e - bound) - (lower - (lo - e));
e - bound -> (e - (rnd(scale * @kScaleRelative@) + reduction))
             + (rnd(scale * @kScaleRelative@) - scale * @kScaleRelative@)
             + scale * (@kScaleRelative@ - @kScaleError@);
lo -> (lo / hi) * (hi / scale) * scale { scale <> 0 };
$ scale in 16;
