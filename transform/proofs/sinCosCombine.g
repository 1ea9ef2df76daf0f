# combine (transform/angleFastPaths.h), A cos r + B sin r as hi + lo, with
# remainderSeries's rounding, for A nonzero (a1 at least kSinQuarter[1][0],
# the least nonzero first part): the error within kScaleError a1, and |lo|
# <= 2^-16.5 |hi| (roundsSurelyAt's premise). combine<true> is this with r
# negated (every step is odd in r), so r of either sign covers both. Taken
# as given: |rh| <= kRemainderLimit (reduce*.g) and |rl| <= 2^-53 |rh|;
# Veltkamp's r1 is rh rounded to nearest in 26 bits; the table's first
# parts have 27 bits, the second parts are under 2^-27 of the first, and
# the two are within 2^-80 a1 of the true value (angleTables.py: the second
# is the double nearest the rest); the series' errors (sinCosSeries.sollya);
# and, by the mean value theorem with r = rh + rl, sin r - sin rh - rl =
# rl (cos z - 1) with 1 - cos z <= 2^-17, cos r - cos rh = -rl sin z with
# |sin z| <= |z| <= |rh| (1 + 2^-52). b1 r1 (27 and 26 bits) is exact, and
# fastTwoSum's a1 > |p| (a1 > 2 kRemainderLimit (1 - 2^-17), |p| <= |rh|),
# so t is the exact difference.
# models: angleFastPaths.h combine a885d2355aed5e10
# models: angleFastPaths.h remainderSeries 206a411e487839e3
# models: angleFastPaths.h quarterEntry 44782e813fd45a6e
@rnd = float<ieee_64, ne>;
@split = float<26, -1074, ne>;
a1 = rnd(A1); a2 = rnd(A2); b1 = rnd(B1); b2 = rnd(B2);
rh = rnd(Rh);
rl = rh * er;  # half an ulp of rh at most
ar = rnd(a1 + a2);
br = rnd(b1 + b2);
r1 = split(rh);
r2 = rh - r1;

# remainderSeries
w = rnd(rh * rh);
rsr = rnd(rh * rnd(w * rnd(@kSineSeries[0]@ + rnd(w * rnd(@kSineSeries[1]@ - rnd(w * @kSineSeries[2]@))))));
cr = rnd(w * rnd(@kCosineSeries[0]@ + rnd(w * rnd(@kCosineSeries[1]@ - rnd(w * @kCosineSeries[2]@)))));
# combine
p = b1 * r1;
s1 = rnd(b1 * rnd(r2 + rl));
s2 = rnd(b2 * rh);
s3 = rnd(br * rsr);
bSmall = rnd(rnd(s1 + s2) + s3);
hi = rnd(a1 + p);
t = (a1 + p) - hi;
small = rnd(a2 + bSmall);
ac = rnd(ar * cr);
m = rnd(ac + small);
lo = rnd(t + m);

W = rh * rh;
PS = rh * (W * (@kSineSeries[0]@ + W * (@kSineSeries[1]@ - W * @kSineSeries[2]@)));
PC = W * (@kCosineSeries[0]@ + W * (@kCosineSeries[1]@ - W * @kCosineSeries[2]@));
r = rh + rl;
A = a1 + a2 - a1 * ea;
B = b1 + b2 - b1 * eb;
Sine = r + PS + rh * es + rl * ks;
Cosine = 1 + PC + ec + rl * rh * kc;
E = hi + lo - (A * Cosine + B * Sine);
BX = b1 * (r2 + rl) + b2 * rh + br * rsr;

{ a1 in [@kSinQuarter[1][0]@, 1] /\ @FLT(a1, 27) /\ |a2 / a1| <= 1b-27 /\ |ea| <= 1b-80
  /\ b1 in [0, 1] /\ @FLT(b1, 27) /\ |b2| <= 1b-27 /\ |eb| <= 1b-80
  /\ |rh| <= @kRemainderLimit@ /\ |er| <= 1b-53
  /\ |es| <= @kSineSeriesError@ /\ |ec| <= @kCosineSeriesError@
  /\ ks in [-1b-17, 0] /\ |kc| <= 0x1.0000000000001p0
  -> |E / a1| <= @kScaleError@ /\ |lo / hi| <= 0x1.6a09e667f3bcdp-17 /\ hi <> 0 }

E / a1 -> ((lo - (t + m)) + (m - (ac + small)) + (ac - ar * cr) + (small - (a2 + bSmall))
          + (bSmall - BX) - b2 * rl + (br - (b1 + b2)) * rsr + (b1 + b2) * (rsr - PS)
          - (b1 + b2) * (rh * es + rl * ks) + b1 * eb * Sine) / a1
          + (1 + a2 / a1) * ((ar - (a1 + a2)) / (a1 + a2) * cr + (cr - PC) - (ec + rl * rh * kc))
          + ea * Cosine { a1 <> 0, a1 + a2 <> 0 };
bSmall - BX -> (bSmall - (rnd(s1 + s2) + s3)) + (rnd(s1 + s2) - (s1 + s2))
               + (s1 - b1 * rnd(r2 + rl)) + b1 * (rnd(r2 + rl) - (r2 + rl))
               + (s2 - b2 * rh) + (s3 - br * rsr);
# The roundings' bounds follow a1's range: eight cases a binade.
$ a1 in (1b-7, 1b-6, 1b-5, 1b-4, 1b-3, 1b-2, 1b-1), a1 in 8;
