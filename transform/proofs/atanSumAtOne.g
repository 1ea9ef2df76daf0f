# arcTangentParts (transform/angleFastPaths.h) at i = 1, where the error
# relative to |h| peaks (|h| >= atan(1/64) - 1/128): the series and the
# table's sum after the quotient. Taken as given: the quotient's error
# (atanQuotient.g), |u| < 1/128 (the same), the series' error
# (atanSeries.sollya), the table correctly rounded, and |ul| <= 1.55 * 2^-59,
# argued by hand (c = 1/64 makes c dh exact, so pe = 0; c dl <= 2^-59 and the
# quotient's correction, about an ulp of uh, remain). Gappa's intervals give
# 2^-71.72 absolute, 2^-64.72 |h|: above the 2^-65 the code uses, since
# they let every term peak at once; this states what is proven so far.
@rnd = float<ieee_64, ne>;
uh = rnd(Uh); ul = rnd(Ul);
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
first = @kAtan[1][0]@;
second = @kAtan[1][1]@;
h = rnd(first + uh);
t = (first + uh) - h;
m = rnd(rnd(second + ul) + rnd(uh * poly));
l = rnd(t + m);
R = Ac + Au;
E = h + l - R;
{ |uh + ul - u| <= @kArcTangentQuotientError@ /\ |u| <= 1b-7 /\ |ul| <= 0x1.8cccccccccccdp-59
  /\ |ae| <= @kArcTangentSeriesError@ /\ first + second - Ac in [-1b-108, 1b-108]
  -> |E| <= 0x1.38p-72 /\ |E / h| <= 0x1.38p-65 }
E -> (l - (t + m)) + (m - (second + ul + uh * poly)) + (first + second - Ac)
          + (uh + ul - u) + uh * (poly - Ph) + (uh * Ph - u * Pu) - u * ae;
m - (second + ul + uh * poly) -> (m - (rnd(second + ul) + rnd(uh * poly)))
          + (rnd(second + ul) - (second + ul)) + (rnd(uh * poly) - uh * poly);
uh * Ph - u * Pu -> (uh - u) * (c3 * (uh * uh + uh * u + u * u) + c5 * (uh * uh * uh * uh + uh * uh * uh * u + uh * uh * u * u + uh * u * u * u + u * u * u * u)) + (W * W * W * uh * (c7 + W * c9) - u * u * u * u * u * u * u * (c7 + u * u * c9));
uh - u -> (uh + ul - u) - ul;
h -> (first + uh) - t;
