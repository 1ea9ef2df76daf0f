# arcTangentParts (transform/angleFastPaths.h) for n = 1 .. 4 (check.py
# --define n=..., one test each): H + L = n pi/4 + sigma (h + l), where h + l
# is atan(v) within kArcTangentError |h| / (1 + 2^-8) (atanStep.g for i >= 1,
# atanZero.g for i = 0; the sign sigma is folded into h and l here, rounding
# being symmetric). d covers vh = 0, which goes on for n > 0 with h = 0 and
# atan(v) < 2^-1000. |atan v| is at most arcTangentAngleMax, which check.py
# derives from kArcTangentSplit s: v is at most the larger of s and (1 - s) /
# (1 + s) (the diagonal case), 0.41436 for s = 53/128, whose arc tangent is
# below 0.39283; and |l| <= 1.5 * 2^-23 (proven
# with h + l). For n = 1 and sigma = -1, |H| can be 0.07% below |h|: the
# margin of 1 + 2^-8 covers it and the roundings here; n pi/4 is within
# 2^-105 (atanTables.sollya).
# models: angleFastPaths.h arcTangentParts eed18a3c2f905e97
# not used here: kArcTangentSeries[0], kArcTangentSeries[1], kArcTangentSeries[2], kArcTangentSeries[3] (atanStep.g, atanZero.g)
# not used here: kAtan (atanStep.g)
@rnd = float<ieee_64, ne>;
h = rnd(Hs);
l = rnd(Ls);
first = @kQuarterPi[@n@][0]@;
second = @kQuarterPi[@n@][1]@;
H = rnd(first + h);
T = (first + h) - H;  # fastTwoSum: exact, first > |h|
L = rnd(T + rnd(second + l));
E1 = e * h + d;
A = h + l - E1;  # sigma atan(v)
Et = H + L - (Q + A);

{ |A| <= @arcTangentAngleMax@ /\ |l| <= 0x1.8p-23 /\ |257b-8 * e| <= @kArcTangentError@ /\ |d| <= 1b-1000
  /\ first + second - Q in [-1b-105, 1b-105]
  -> |Et / H| <= @kArcTangentError@ }

h -> (A - l + d) / (1 - e) { 1 - e <> 0 };
Et -> (L - (T + rnd(second + l))) + (rnd(second + l) - (second + l)) + (first + second - Q) + E1;
