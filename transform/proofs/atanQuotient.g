# arcTangentParts (transform/angleFastPaths.h): u = (v - c)/(1 + c v) from
# v = (nh + nl)/(dh + dl), in one division of double-doubles. Scaled so that
# dh is in [1, 2] (the step is homogeneous in nh, nl, dh, dl: scaling them by
# one power of 2 changes no rounding); the low parts are within half an ulp
# (|nl| <= 2^-54 as nh < 1, none at all but for the diagonal case); c = i/64
# is the multiple of 1/64 nearest vh = nh/dh rounded, i >= 1 (for i = 0 the
# step is divide on renormalised operands: transform/proofs/divide.g), up
# to the last index the code reaches; check.py derives it and nh's bound
# from kArcTangentSplit (see atanStep.g).
# models: angleFastPaths.h arcTangentParts eed18a3c2f905e97
# models: doubleDouble.h divide 152809deb18279fd
# not used here: kArcTangentError (atanStep.g, atanZero.g, atanTail.g)
# not used here: kArcTangentSeries[0], kArcTangentSeries[1], kArcTangentSeries[2], kArcTangentSeries[3] (atanSeries.sollya)
# not used here: kAtan (atanStep.g)
# not used here: kQuarterPi (atanTail.g)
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

{ dh in [1, 2] /\ |dl| <= 1b-53 /\ nh in [1b-8, @arcTangentNumeratorMax@] /\ |nl| <= 1b-54
  /\ c in [1b-6, @arcTangentLastIndex@b-6] /\ |vh - c| <= 1b-7
  -> |uh + ul - u| <= @kArcTangentQuotientError@
     # u stays within 1/128, and the low part of the quotient is not
     # renormalised: it carries the numerator's low part, which is pe (up to
     # 2^-54) whatever the cancellation, so it reaches 2^-52.4, far more
     # than an ulp of uh.
     /\ |u| <= 1b-7 /\ |ul| <= 1b-52 }

uh + ul - u -> (ul - X / Den) + (Num - Nx) / Den - Nx * (Den - Dx) / (Den * Dx) { Den <> 0, Dx <> 0 };
Num - Nx -> (nL - (nL0 + rnd(rnd(nl - pe) - rnd(c * dl))))
            + (rnd(rnd(nl - pe) - rnd(c * dl)) - (rnd(nl - pe) - rnd(c * dl)))
            + (rnd(nl - pe) - (nl - pe)) - (rnd(c * dl) - c * dl);
Den - Dx -> (dL - (dL0 + rnd(rnd(dl + qe) + rnd(c * nl))))
            + (rnd(rnd(dl + qe) + rnd(c * nl)) - (rnd(dl + qe) + rnd(c * nl)))
            + (rnd(dl + qe) - (dl + qe)) + (rnd(c * nl) - c * nl);
Nx -> Dx * u { Dx <> 0 };
nH -> Dx * u + (Num - Nx) - nL { Dx <> 0 };
u -> (v - c) / (1 + c * v) { D <> 0, Dx <> 0 };
v - c -> (v - nh / dh) + (nh / dh - vh) + (vh - c) { dh <> 0 };
v - nh / dh -> (nl * dh - nh * dl) / (D * dh) { D <> 0, dh <> 0 };
nH - uh * dH -> -((uh - nH * inverse) * dH + nH * (inverse - 1 / dH) * dH) { dH <> 0 };
ul - X / Den -> (ul - sum * inverse) + sum * (inverse - 1 / dH) + (sum - X) / dH + X * dL / (dH * Den)
                { dH <> 0, Den <> 0 };
sum - X -> (sum - (t2 + s)) + (t2 - (t1 - ppe)) + (t1 - (nH - pp)) + (s - (nL - qdl)) - (qdl - uh * dL);
