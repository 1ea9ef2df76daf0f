# arcTangentParts (transform/angleFastPaths.h) at one table index i >= 1
# (check.py --define i=..., one test per index): from the operands to h + l
# ~ atan(i/64) + atan(u), relative to |h|, for n = 0; atanTail.g adds n pi/4.
#
# Taken as given: the quotient's error eq and |u| <= 1/128 (atanQuotient.g,
# for every i >= 1, u being its exact (v - c)/(1 + c v)), the series' error
# (atanSeries.sollya), the table within 2^-108 (atanTables.sollya).
#
# The term that decides the bound is ul u^2: the series is taken at uh, and
# ul is many ulps of uh, since it carries the numerator's low part (pe, c dl,
# nl) whatever the cancellation in nh - c dh. Bounded absolutely, that part
# is 2^-52 at any i and the bound fails; here each piece of it is bounded
# relative to dh (c dh - p within 2^-53 c dh, dl within 2^-53 dh, nl within
# 2^-53 nh), so that it scales with c, as |h| does. The hypotheses, for the
# operands scaled so that dh is in [1, 2] (the step is homogeneous in nh,
# nl, dh, dl):
#   - nl is the rounding error of a - b in the diagonal case (0 otherwise),
#     and a - b is exact (Sterbenz) unless a > 2b or b > 2a, that is unless
#     v > 1/3: its bound (define nl) is 0 for i <= 20 and 2^-53 above;
#   - vh - c: vh 64 rounds to i with ties to even; its lower bound (define
#     vlow) is -1/128 but for i = 1, where vh > 1/128 strictly lets Gappa
#     prove nh - c dh exact;
#   - uh is bisected into pieces (define split): 16 at i = 1, where the
#     ul u^2 term and |h| are both at their worst near u = -1/128, but
#     c + uh, which scales c dl + uh dl, is smallest there; 1 elsewhere.
# The goal carries a factor 1 + 2^-8 of margin for atanTail.g, where |H|
# can be 0.07% below |h|. nh's upper bound, arcTangentNumeratorMax, is 2 v
# at most, which check.py derives from kArcTangentSplit, as it does the last
# index the code reaches (27 for 53/128): one test is registered per row of
# kAtan, and check.py --table-index passes the rows past that index.
# models: angleFastPaths.h arcTangentParts eed18a3c2f905e97
# models: doubleDouble.h divide 152809deb18279fd
# not used here: kQuarterPi (atanTail.g)
@rnd = float<ieee_64, ne>;
nh = rnd(Nh); nl = rnd(Nl); dh = rnd(Dh); dl = rnd(Dl);
c = @i@b-6;
vh = rnd(nh / dh);
vr = nh / dh;

# numerator = nh + nl - c (dh + dl), denominator = dh + dl + c (nh + nl)
p = rnd(c * dh);
pe = c * dh - p;
nH = rnd(nh - p);
nL0 = (nh - p) - nH;
nL = rnd(nL0 + rnd(rnd(nl - pe) - rnd(c * dl)));
q = rnd(c * nh);
qe = c * nh - q;
dH = rnd(dh + q);
dL0 = (dh + q) - dH;
dL = rnd(dL0 + rnd(rnd(dl + qe) + rnd(c * nl)));
# divide(nH, nL, dH, dL)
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
Den = dH + dL;
X = (nH - uh * dH) + (nL - uh * dL);

# the series at uh, the table's sum
u = uh + ul - eq;
c3 = @kArcTangentSeries[0]@;
c5 = @kArcTangentSeries[1]@;
c7 = @kArcTangentSeries[2]@;
c9 = @kArcTangentSeries[3]@;
u2 = rnd(uh * uh);
poly = rnd(u2 * rnd(c3 + rnd(u2 * rnd(c5 + rnd(u2 * rnd(c7 + rnd(u2 * c9)))))));
W = uh * uh;
Ph = W * (c3 + W * (c5 + W * (c7 + W * c9)));
Pu = u * u * (c3 + u * u * (c5 + u * u * (c7 + u * u * c9)));
Au = u + u * Pu + u * ae;  # atan(u), within the series' error
first = @kAtan[@i@][0]@;
second = @kAtan[@i@][1]@;
h = rnd(first + uh);
t = (first + uh) - h;  # fastTwoSum: exact, |first| >= 1/128 >= |uh|
m = rnd(rnd(second + ul) + rnd(uh * poly));
l = rnd(t + m);
E = h + l - (Ac + Au);

{ dh in [1, 2] /\ |dl| <= 1b-53 /\ |dl / dh| <= 1b-53
  /\ nh in [1b-8, @arcTangentNumeratorMax@] /\ |nl| <= @nl@ /\ |nl / nh| <= @nl@
  /\ vh - c in [@vlow@, 1b-7]
  /\ |eq| <= @kArcTangentQuotientError@ /\ |u| <= 1b-7
  /\ |ae| <= @kArcTangentSeriesError@ /\ first + second - Ac in [-1b-108, 1b-108]
  -> |257b-8 * (E / h)| <= @kArcTangentError@ /\ |l| <= 0x1.8p-23 }

nh -> vr * dh { dh <> 0 };  # kept: Gappa calls it unneeded, but fails at i = 1 without it
# ul is X / Den, up to the quotient's roundings; X and Den relative to dh.
ul -> (ul - X / Den) + X / Den { Den <> 0 };
ul - X / Den -> (ul - sum * inverse) + sum * (inverse - 1 / dH) + (sum - X) / dH + X * dL / (dH * Den)
    { dH <> 0, Den <> 0 };
sum - X -> (sum - (t2 + s)) + (t2 - (t1 - ppe)) + (t1 - (nH - pp)) + (s - (nL - qdl)) - (qdl - uh * dL);
nH - uh * dH -> -((uh - nH * inverse) * dH + nH * (inverse - 1 / dH) * dH) { dH <> 0 };
X / Den -> (X / dh) / (Den / dh) { dh <> 0, Den <> 0 };
Den / dh -> 1 + q / dh + (dL - dL0) / dh { dh <> 0 };
q / dh -> c * vr - qe / dh { dh <> 0 };
X / dh -> (nH - uh * dH) / dh + (nL + c * dl) / dh - uh * ((dL - dl) / dh) - (c + uh) * (dl / dh) { dh <> 0 };
(nH - uh * dH) / dh -> -((uh - nH * inverse) * (dH / dh) + (nH / dh) * ((inverse - 1 / dH) / (1 / dH)))
    { dh <> 0, dH <> 0 };
dH / dh -> 1 + q / dh - dL0 / dh { dh <> 0 };
nH / dh -> (vr - c) + pe / dh - nL0 / dh { dh <> 0 };
(nL + c * dl) / dh -> (nL - (nL0 + ((nl - pe) - c * dl))) / dh + nL0 / dh + (nl / nh) * vr - pe / dh
    { dh <> 0, nh <> 0 };
(dL - dl) / dh -> (dL - (dL0 + ((dl + qe) + c * nl))) / dh + dL0 / dh + qe / dh + c * (nl / nh) * vr
    { dh <> 0, nh <> 0 };
(dL - dL0) / dh -> (dL - (dL0 + ((dl + qe) + c * nl))) / dh + dl / dh + qe / dh + c * (nl / nh) * vr
    { dh <> 0, nh <> 0 };
pe / dh -> -((p - c * dh) / (c * dh)) * c { dh <> 0, c * dh <> 0 };
qe / dh -> -((q - c * nh) / (c * nh)) * c * vr { dh <> 0, c * nh <> 0 };
dL0 / dh -> -((dH - (dh + q)) / (dh + q)) * (1 + q / dh) { dh <> 0, dh + q <> 0 };

E -> (l - (t + m)) + (m - (second + ul + uh * poly)) + (first + second - Ac)
     + eq + uh * (poly - Ph) + (uh * Ph - u * Pu) - u * ae;
m - (second + ul + uh * poly) -> (m - (rnd(second + ul) + rnd(uh * poly)))
     + (rnd(second + ul) - (second + ul)) + (rnd(uh * poly) - uh * poly);
uh * Ph - u * Pu -> (uh - u) * (c3 * (uh * uh + uh * u + u * u)
                                + c5 * (uh * uh * uh * uh + uh * uh * uh * u + uh * uh * u * u
                                        + uh * u * u * u + u * u * u * u))
                    + (W * W * W * uh * (c7 + W * c9) - u * u * u * u * u * u * u * (c7 + u * u * c9));
uh - u -> eq - ul;
uh -> u - ul + eq;
$ uh in @split@;
