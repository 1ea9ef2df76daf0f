# combine (transform/angleFastPaths.h) when A is zero: B is 1 exactly
# (kSinQuarter[0] = {0, 0}, kSinQuarter[256] = {1, 0}), so hi = r1 and lo =
# (r2 + rl) + rsr rounded twice, the rest of the code adding zeros; the
# error must stay within kScaleError |hi| (scale is |hi| when a1 = 0), and
# |lo| <= 2^-16.5 |hi|. Hypotheses as in sinCosCombine.g; rh > 0 is enough
# (every step is odd in r), and rh >= 2^-200, far below any remainder (no
# double lies within 2^-61 of a nonzero multiple of pi/2, and the remainder
# is x itself, at least kTiny, when the index is 0).
# models: angleFastPaths.h combine a885d2355aed5e10
# models: angleFastPaths.h remainderSeries 206a411e487839e3
# not used here: kCosineSeries[0], kCosineSeries[1], kCosineSeries[2] (sinCosCombine.g: A is zero here)
@rnd = float<ieee_64, ne>;
@split = float<26, -1074, ne>;
rh = rnd(Rh);
rl = rh * er;
r1 = split(rh);
r2 = rh - r1;

w = rnd(rh * rh);
rsr = rnd(rh * rnd(w * rnd(@kSineSeries[0]@ + rnd(w * rnd(@kSineSeries[1]@ - rnd(w * @kSineSeries[2]@))))));
s1 = rnd(r2 + rl);
lo = rnd(s1 + rsr);  # hi = r1

W = rh * rh;
PS = rh * (W * (@kSineSeries[0]@ + W * (@kSineSeries[1]@ - W * @kSineSeries[2]@)));
r = rh + rl;
Sine = r + PS + rh * es + rl * ks;
E = r1 + lo - Sine;

{ rh in [1b-200, @kRemainderLimit@] /\ |er| <= 1b-53
  /\ |es| <= @kSineSeriesError@ /\ ks in [-1b-17, 0]
  -> |E / r1| <= @kScaleError@ /\ |lo / r1| <= 0x1.6a09e667f3bcdp-17 /\ r1 <> 0 }

E / r1 -> (E / rh) / (r1 / rh) { rh <> 0, r1 <> 0 };
E / rh -> (lo - (s1 + rsr)) / rh + (s1 - (r2 + rl)) / rh + (rsr - PS) / PS * (PS / rh) - es - er * ks
          { rh <> 0, PS <> 0 };
lo / r1 -> (lo / rh) / (r1 / rh) { rh <> 0, r1 <> 0 };
r1 / rh -> 1 + (r1 - rh) / rh { rh <> 0 };
# The rounding of lo is bounded by an ulp of its range: two binades a case
# (Gappa then shows 2^-68.7 |r|).
$ rh in (1b-198, 1b-196, 1b-194, 1b-192, 1b-190, 1b-188, 1b-186, 1b-184, 1b-182, 1b-180, 1b-178, 1b-176,
          1b-174, 1b-172, 1b-170, 1b-168, 1b-166, 1b-164, 1b-162, 1b-160, 1b-158, 1b-156, 1b-154, 1b-152,
          1b-150, 1b-148, 1b-146, 1b-144, 1b-142, 1b-140, 1b-138, 1b-136, 1b-134, 1b-132, 1b-130, 1b-128,
          1b-126, 1b-124, 1b-122, 1b-120, 1b-118, 1b-116, 1b-114, 1b-112, 1b-110, 1b-108, 1b-106, 1b-104,
          1b-102, 1b-100, 1b-98, 1b-96, 1b-94, 1b-92, 1b-90, 1b-88, 1b-86, 1b-84, 1b-82, 1b-80,
          1b-78, 1b-76, 1b-74, 1b-72, 1b-70, 1b-68, 1b-66, 1b-64, 1b-62, 1b-60, 1b-58, 1b-56,
          1b-54, 1b-52, 1b-50, 1b-48, 1b-46, 1b-44, 1b-42, 1b-40, 1b-38, 1b-36, 1b-34, 1b-32,
          1b-30, 1b-28, 1b-26, 1b-24, 1b-22, 1b-20, 1b-18, 1b-16, 1b-14, 1b-12, 1b-10);
