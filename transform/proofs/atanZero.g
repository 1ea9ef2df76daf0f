# arcTangentParts (transform/angleFastPaths.h) at table index 0, v <= 1/128:
# c = 0, so the step is divide(nh, nl, dh, dl) on renormalised operands,
# h = uh and l = ul + uh u^2 P(u^2), relative to |h|, for n = 0 (atanTail.g
# adds n pi/4). Taken as given: the quotient's relative error
# (transform/proofs/divide.g, kDivideError) and the series' (atanSeries.sollya).
#
# The term that decides the bound is again ul u^2 (the series is taken at
# uh): ul / uh is proven here from the division's operands, scaled to [1, 2]
# (the division is homogeneous in each operand, so ul / uh does not depend on
# the scale), without bisection: uh is nh (1/dh) rounded twice, each within
# 2^-53, and the low parts within half an ulp.
#
# The series part holds down to uh = 2^-901 (smaller ratios take the accurate
# path), where u^2 underflows: the two roundings whose error must be relative
# to uh (uh u^2 P and the low part's sum) are written as x (1 + e) + d, the
# standard model with underflow, not as rnd(x).
# models: angleFastPaths.h arcTangentParts eed18a3c2f905e97
# models: doubleDouble.h divide 152809deb18279fd
# not used here: kAtan (atanTables.sollya: row 0 is {0, 0})
# not used here: kQuarterPi (atanTail.g)
# not used here: kArcTangentSplit (at index 0, v <= 1/128 whatever it is)
@rnd = float<ieee_64, ne>;
nh = rnd(Nh); nl = rnd(Nl); dh = rnd(Dh); dl = rnd(Dl);
inverse = rnd(1 / dh);
w = nh * inverse;
q = rnd(w);
p = rnd(q * dh);
pe = q * dh - p;
t1 = rnd(nh - p);
t2 = rnd(t1 - pe);
qdl = rnd(q * dl);
s = rnd(nl - qdl);
sum = rnd(t2 + s);
r = rnd(sum * inverse);
D = dh + dl;
X = (nh - q * dh) + (nl - q * dl);
ideal = X / D;
rq = r / q;

uh = rnd(Uh);
ul = uh * rq;
u = (uh + ul) / (1 + g);  # |g| <= kDivideError: q + r = M (1 + g)
c3 = @kArcTangentSeries[0]@;
c5 = @kArcTangentSeries[1]@;
c7 = @kArcTangentSeries[2]@;
c9 = @kArcTangentSeries[3]@;
u2 = rnd(uh * uh);
poly = rnd(u2 * rnd(c3 + rnd(u2 * rnd(c5 + rnd(u2 * rnd(c7 + rnd(u2 * c9)))))));
W = uh * uh;
Ph = W * (c3 + W * (c5 + W * (c7 + W * c9)));
z = u / uh;
y = uh * poly * (1 + e1) + d1;  # uh * poly rounded
l = (ul + y) * (1 + e2) + d2;   # t + (table[1] + ul + uh * poly): t = table[1] = 0
Au = u + u * u * u * (c3 + u * u * (c5 + u * u * (c7 + u * u * c9))) + u * ae;
E = uh + l - Au;

{ nh in [1, 2] /\ dh in [1, 2] /\ |nl / nh| <= 1b-53 /\ |dl / dh| <= 1b-53
  /\ uh in [1b-901, 0x1.0000000000001p-7] /\ |g| <= @kDivideError@
  /\ |e1| <= 1b-53 /\ |e2| <= 1b-53 /\ |d1| <= 1b-1075 /\ |d2| <= 1b-1075
  /\ |ae| <= @kArcTangentSeriesError@
  -> |257b-8 * (E / uh)| <= @kArcTangentError@ /\ |l| <= 0x1.8p-23 }

# ul / uh = r / q: relative to q, the remainder is q's two roundings.
rq -> (r - ideal) / q + X / (D * q) { q <> 0, D <> 0 };
r - ideal -> (r - sum * inverse) + sum * (inverse - 1 / dh) + (sum - X) / dh + X * dl / (dh * D)
    { dh <> 0, D <> 0 };
sum - X -> (sum - (t2 + s)) + (t2 - (t1 - pe)) + (t1 - (nh - p)) + (s - (nl - qdl)) - (qdl - q * dl);
nh - q * dh -> -((q - w) * dh + nh * (inverse - 1 / dh) * dh) { dh <> 0 };
X / (D * q) -> (nh / q - dh) / D + (nl / nh) * ((nh / q) / D) - (dl / dh) / (1 + dl / dh)
    { D <> 0, q <> 0, nh <> 0, dh <> 0 };
(nh / q - dh) / D -> ((w / q - 1) - (dh * inverse - 1)) / (inverse * D)
    { q <> 0, D <> 0, w <> 0, inverse * D <> 0 };
(nh / q) / D -> (w / q) / (inverse * D) { q <> 0, D <> 0, inverse * D <> 0 };
w / q -> 1 / (1 + (q - w) / w) { q <> 0, w <> 0 };
w / q - 1 -> -((q - w) / w) / (1 + (q - w) / w) { q <> 0, w <> 0 };
dh * inverse - 1 -> (inverse - 1 / dh) / (1 / dh) { dh <> 0 };
inverse * D -> 1 + (dh * inverse - 1) + inverse * dh * (dl / dh) { dh <> 0 };

# E / uh, term by term; z = u / uh = (1 + ul / uh) / (1 + g).
E / uh -> (l - (ul + y)) / uh + (y - uh * poly) / uh - (z - 1 - rq) + (poly - Ph)
          + (c3 * W * (1 - z * z * z) + c5 * W * W * (1 - z * z * z * z * z)
             + c7 * W * W * W * (1 - z * z * z * z * z * z * z)
             + c9 * W * W * W * W * (1 - z * z * z * z * z * z * z * z * z))
          - z * ae
          { uh <> 0, q <> 0, 1 + g <> 0 };
(l - (ul + y)) / uh -> e2 * (rq + y / uh) + d2 / uh { uh <> 0, q <> 0 };
y / uh -> poly * (1 + e1) + d1 / uh { uh <> 0 };
(y - uh * poly) / uh -> poly * e1 + d1 / uh { uh <> 0 };
z -> (1 + rq) / (1 + g) { uh <> 0, q <> 0, 1 + g <> 0 };
z - 1 - rq -> -(g * (1 + rq)) / (1 + g) { uh <> 0, q <> 0, 1 + g <> 0 };
1 - z * z * z -> (1 - z) * (1 + z + z * z) { uh <> 0, q <> 0, 1 + g <> 0 };
1 - z -> (g - rq) / (1 + g) { uh <> 0, q <> 0, 1 + g <> 0 };
