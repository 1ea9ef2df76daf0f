# arcTangentParts (transform/angleFastPaths.h), the whole step for n = 0 and
# c = i/64 with i >= 1: the quotient as in atanQuotient.g, then
# h + l = atan(c) + atan(u) from the table and the series. atan enters only
# through two facts: the series' relative error within kArcTangentSeriesError
# (transform/proofs/atanSeries.sollya) for |u| <= 1/128, and the table
# correctly rounded: atan(c) - (hi + lo) under half an ulp of lo, under 2^-108
# as hi < 1/2. atan(c) >= c (1 - c^2/3) (an alternating series) bounds h
# from below. The low parts are within half an ulp of their high parts
# (|nl| <= 2^-53 nh, |dl| <= 2^-53 with dh in [1, 2]).
@rnd = float<ieee_64, ne>;
@sixtyfourths = fixed<-6, ne>;
nh = rnd(Nh); nl = rnd(Nl); dh = rnd(Dh); dl = rnd(Dl);
c = sixtyfourths(C);
vh = rnd(nh / dh);

# numerator = nh + nl - c (dh + dl)
p = rnd(c * dh);
pe = c * dh - p;
nH = rnd(nh - p);
nL0 = (nh - p) - nH;
nL = rnd(nL0 + rnd(rnd(nl - pe) - rnd(c * dl)));
# denominator = dh + dl + c (nh + nl)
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

N = nh + nl;
D = dh + dl;
Nx = N - c * D;
Dx = D + c * N;
u = Nx / Dx;
v = N / D;
Num = nH + nL;
Den = dH + dL;
X = (nH - uh * dH) + (nL - uh * dL);


# atan u = u + u Pu + u ae, with Pu the series' polynomial (the coefficients
# the code compiles) in exact arithmetic, and |ae| the series' error.
c3 = @kArcTangentSeries[0]@;
c5 = @kArcTangentSeries[1]@;
c7 = @kArcTangentSeries[2]@;
c9 = @kArcTangentSeries[3]@;
u2 = rnd(uh * uh);
poly = rnd(u2 * rnd(c3 + rnd(u2 * rnd(c5 + rnd(u2 * rnd(c7 + rnd(u2 * c9)))))));
W = uh * uh;
Ph = W * (c3 + W * (c5 + W * (c7 + W * c9)));
Pu = u * u * (c3 + u * u * (c5 + u * u * (c7 + u * u * c9)));
Au = u + u * Pu + u * ae;

# The table: first = atan(c) rounded, second the rest rounded.
first = rnd(First);
second = rnd(Second);
h = rnd(first + uh);
t = (first + uh) - h;  # fastTwoSum: exact
m = rnd(rnd(second + ul) + rnd(uh * poly));
l = rnd(t + m);
R = Ac + Au;
E = h + l - R;

{ dh in [1, 2] /\ |dl| <= 1b-53 /\ nh in [1b-8, 0.83] /\ |nl / nh| <= 1b-53
  /\ c in [1b-6, 0.42] /\ |vh - c| <= 1b-7
  /\ |ae| <= @kArcTangentSeriesError@
  /\ first + second - Ac in [-1b-108, 1b-108] /\ |second| <= 1b-55
  /\ (Ac - c) / c in [-0.0588, 0]
  -> |E / h| <= @kArcTangentError@ }

E / h -> ((l - (t + m)) + (m - (second + ul + uh * poly)) + (first + second - Ac)
          + (uh + ul - u) + uh * (poly - Ph) + (uh * Ph - u * Pu) - u * ae) / h;
m - (second + ul + uh * poly) -> (m - (rnd(second + ul) + rnd(uh * poly)))
          + (rnd(second + ul) - (second + ul)) + (rnd(uh * poly) - uh * poly);
uh * Ph - u * Pu -> (uh - u) * (c3 * (uh * uh + uh * u + u * u)
          + c5 * (uh * uh * uh * uh + uh * uh * uh * u + uh * uh * u * u + uh * u * u * u + u * u * u * u)
          + c7 * (uh * uh * uh * uh * uh * uh + uh * uh * uh * uh * uh * u + uh * uh * uh * uh * u * u
                  + uh * uh * uh * u * u * u + uh * uh * u * u * u * u + uh * u * u * u * u * u
                  + u * u * u * u * u * u)
          + c9 * (uh * uh * uh * uh * uh * uh * uh * uh + uh * uh * uh * uh * uh * uh * uh * u
                  + uh * uh * uh * uh * uh * uh * u * u + uh * uh * uh * uh * uh * u * u * u
                  + uh * uh * uh * uh * u * u * u * u + uh * uh * uh * u * u * u * u * u
                  + uh * uh * u * u * u * u * u * u + uh * u * u * u * u * u * u * u
                  + u * u * u * u * u * u * u * u));
uh - u -> (uh + ul - u) - ul;
h -> (first + uh) - t;
first + uh -> (first + second - Ac) - second + Ac + uh;
Ac -> c * (1 + (Ac - c) / c);
nl -> (nl / nh) * nh;
uh + ul - u -> (ul - X / Den) + (Num - Nx) / Den - Nx * (Den - Dx) / (Den * Dx);
Num - Nx -> (nL - (nL0 + rnd(rnd(nl - pe) - rnd(c * dl))))
            + (rnd(rnd(nl - pe) - rnd(c * dl)) - (rnd(nl - pe) - rnd(c * dl)))
            + (rnd(nl - pe) - (nl - pe)) - (rnd(c * dl) - c * dl);
Den - Dx -> (dL - (dL0 + rnd(rnd(dl + qe) + rnd(c * nl))))
            + (rnd(rnd(dl + qe) + rnd(c * nl)) - (rnd(dl + qe) + rnd(c * nl)))
            + (rnd(dl + qe) - (dl + qe)) + (rnd(c * nl) - c * nl);
Nx -> Dx * u;
nH -> Dx * u + (Num - Nx) - nL;
u -> (v - c) / (1 + c * v);
v - c -> (v - nh / dh) + (nh / dh - vh) + (vh - c);
v - nh / dh -> (nl * dh - nh * dl) / (D * dh);
nH - pp -> (nH - uh * dH) + ppe;
nH - uh * dH -> -((uh - nH * inverse) * dH + nH * (inverse - 1 / dH) * dH);
ul - X / Den -> (ul - sum * inverse) + sum * (inverse - 1 / dH) + (sum - X) / dH + X * dL / (dH * Den);
sum - X -> (sum - (t2 + s)) + (t2 - (t1 - ppe)) + (t1 - (nH - pp)) + (s - (nL - qdl)) - (qdl - uh * dL);
$ c in 27;
