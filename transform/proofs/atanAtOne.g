# arcTangentParts (transform/angleFastPaths.h) at i = 1, quotient and sum
# together: c = 1/64 makes c dh and c nh exact (pe = qe = 0), nh - c dh is
# exact by Sterbenz's lemma (vh is within 1/128 of c), and nl is 0 (a
# single double, or a - b exact on the diagonal, v being under 1/3), so the
# numerator's low part is -c dl exactly; |dl| <= 2^-53 dh (0 but on the
# diagonal). Scaled so that dh is in [1, 2], as in atanQuotient.g. Taken as
# given: the series' error (atanSeries.sollya) and the table's (within
# 2^-108). This replaces atanSumAtOne.g's |ul| <= 1.55 * 2^-59, argued by
# hand, by the quotient's own roundings: Gappa bounds ul by 2.75 * 2^-59
# (c dl and uh dl add up, with uh dL0), and the error by 1.234 * 2^-65 |h|
# (2^-64.70), above the kArcTangentError the code uses (2^-65): this states
# what is proven.
@rnd = float<ieee_64, ne>;
dh = rnd(Dh); nh = rnd(Nh);
dl = dh * edl;
c = 1b-6;
c3 = @kArcTangentSeries[0]@;
c5 = @kArcTangentSeries[1]@;
c7 = @kArcTangentSeries[2]@;
c9 = @kArcTangentSeries[3]@;
first = @kAtan[1][0]@;
second = @kAtan[1][1]@;
vh = rnd(nh / dh);

nH = nh - c * dh;
nL = -(c * dl);
dH = rnd(dh + c * nh);
dL0 = (dh + c * nh) - dH;
dL = rnd(dL0 + dl);
inverse = rnd(1 / dH);
uh = rnd(nH * inverse);
pp = rnd(uh * dH);
ppe = uh * dH - pp;
t1 = rnd(nH - pp);
t2 = rnd(t1 - ppe);
qdl = rnd(uh * dL);
s = rnd(nL - qdl);
sum = rnd(t2 + s);
ul = rnd(sum * inverse);

u2 = rnd(uh * uh);
poly = rnd(u2 * rnd(c3 + rnd(u2 * rnd(c5 + rnd(u2 * rnd(c7 + rnd(u2 * c9)))))));
h = rnd(first + uh);
t = (first + uh) - h;
m = rnd(rnd(second + ul) + rnd(uh * poly));
l = rnd(t + m);

D = dh + dl;
Nx = nh - c * D;
Dx = D + c * nh;
u = Nx / Dx;
v = nh / D;
Den = dH + dL;
X = (nH - uh * dH) + (nL - uh * dL);
W = uh * uh;
V = u * u;
Ph = W * (c3 + W * (c5 + W * (c7 + W * c9)));
Pu = V * (c3 + V * (c5 + V * (c7 + V * c9)));
Dd = c3 + c5 * (W + V) + c7 * (W * W + W * V + V * V) + c9 * (W * W * W + W * W * V + W * V * V + V * V * V);
R = Ac + u + u * Pu + u * ae;
E = h + l - R;

{ dh in [1, 2] /\ |edl| <= 1b-53 /\ vh in [1b-7, 3b-7]
  /\ |ae| <= @kArcTangentSeriesError@ /\ first + second - Ac in [-1b-108, 1b-108]
  -> |E / h| <= 0x1.3cp-65 /\ |ul| <= 0x1.6p-58 }

E -> (l - (t + m)) + (m - (rnd(second + ul) + rnd(uh * poly))) + (rnd(second + ul) - (second + ul))
     + (rnd(uh * poly) - uh * poly) + (first + second - Ac) + (uh + ul - u) + uh * (poly - Ph)
     + (uh - u) * (uh * (uh + u) * Dd + Pu) - u * ae { Dx <> 0 };
uh - u -> (uh + ul - u) - ul { Dx <> 0 };
uh + ul - u -> (ul - X / Den) - Nx * (Den - Dx) / (Den * Dx) { Den <> 0, Dx <> 0 };
Den - Dx -> dL - (dL0 + dl);
X / Den -> (X / dH) / (1 + dL / dH) { dH <> 0, Den <> 0 };
X / dH -> -(uh - nH * inverse) - (uh - (uh - nH * inverse)) * ((inverse - 1 / dH) / (1 / dH)) / (1 + (inverse - 1 / dH) / (1 / dH))
          - (c + uh) * edl * (dh / dH) - uh * (dL0 / dH) - uh * (dL - (dL0 + dl)) / dH { dH <> 0, inverse <> 0 };
dh / dH -> 1 / ((1 + (dH - (dh + c * nh)) / (dh + c * nh)) * (1 + c * (nh / dh))) { dh <> 0, dH <> 0 };
dL0 / dH -> -((dH - (dh + c * nh)) / (dh + c * nh)) / (1 + (dH - (dh + c * nh)) / (dh + c * nh)) { dH <> 0 };
ul - X / Den -> (ul - sum * inverse) + sum * (inverse - 1 / dH) + (sum - X) / dH + X * dL / (dH * Den) { dH <> 0, Den <> 0 };
sum - X -> (sum - (t2 + s)) + (t2 - (t1 - ppe)) + (t1 - (nH - pp)) + (s - (nL - qdl)) - (qdl - uh * dL);
Nx -> Dx * u { D <> 0, Dx <> 0 };
u -> (v - c) / (1 + c * v) { D <> 0, Dx <> 0, 1 + c * v <> 0 };
v - c -> (v - nh / dh) + (nh / dh - vh) + (vh - c) { D <> 0 };
v - nh / dh -> -v * edl { dh <> 0, D <> 0 };
# The roundings' bounds follow uh's range, and h's with it.
$ uh in 32;
