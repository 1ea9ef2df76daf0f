# arcTangentParts (transform/angleFastPaths.h) at i = 0 (c = 0): u = v is
# divide's quotient of the renormalised nh, dh + dl (nl is 0: the ratio is
# a single double but on the diagonal, where a - b is exact by Sterbenz's
# lemma; dl is 0 but there), h = uh and l = ul + uh poly, rounded twice
# (the table's entry is {0, 0}). Scaled so that dh is in [1, 2] (the
# quotient is homogeneous), |dl| <= 2^-53 dh; vh = nh / dh rounded is at
# most 1/128, or the index is not 0, and at least 2^-900, or the accurate
# path takes the arguments. Taken as given: divide's relative error (ul is
# the quotient's correction, within kDivideError of u, divide.g) and the
# series' (atanSeries.sollya, whose range covers u's, 1/128 (1 + 2^-52)).
# The series is taken at uh, not u: that leaves ul d(u P(u^2))/du ~ ul u^2,
# and ul reaches 1.5 * 2^-52 u on the diagonal (q within 2^-52 of nh/dh,
# which is within 2^-53 of u). With the other terms peaking at once, Gappa
# proves 1.125 * 2^-65 |h| (2^-64.83; not 1.09 * 2^-65), above the
# kArcTangentError the code uses (2^-65): this states what is proven.
@rnd = float<ieee_64, ne>;
dh = rnd(Dh); nh = rnd(Nh);
dl = dh * edl;
c3 = @kArcTangentSeries[0]@;
c5 = @kArcTangentSeries[1]@;
c7 = @kArcTangentSeries[2]@;
c9 = @kArcTangentSeries[3]@;
vh = rnd(nh / dh);
inverse = rnd(1 / dh);
q = rnd(nh * inverse);  # uh
u = nh / (dh + dl);
r = u * (1 + ed) - q;  # ul
u2 = rnd(q * q);
poly = rnd(u2 * rnd(c3 + rnd(u2 * rnd(c5 + rnd(u2 * rnd(c7 + rnd(u2 * c9)))))));
b = rnd(q * poly);
l = rnd(r + b);
W = q * q;
V = u * u;
Pq = W * (c3 + W * (c5 + W * (c7 + W * c9)));
Pu = V * (c3 + V * (c5 + V * (c7 + V * c9)));
# (Pq - Pu) / (W - V)
D = c3 + c5 * (W + V) + c7 * (W * W + W * V + V * V) + c9 * (W * W * W + W * W * V + W * V * V + V * V * V);
E = q + l - (u + u * Pu + u * ae);

{ dh in [1, 2] /\ |edl| <= 1b-53 /\ vh in [1b-900, 1b-7]
  /\ |ed| <= @kDivideError@ /\ |ae| <= @kArcTangentSeriesError@
  -> |E / q| <= 0x1.2p-65 }

E / q -> (l - (r + b)) / q + (b - q * poly) / q + (poly - Pq) + ((q - u) / q) * (q * (q + u) * D + Pu)
         + (u / q) * (ed - ae) { q <> 0, u <> 0 };
r -> q * ((u / q) * (1 + ed) - 1) { q <> 0 };
u / q -> 1 / (1 + (q - u) / u) { q <> 0, u <> 0 };
(q - u) / q -> ((q - u) / u) / (1 + (q - u) / u) { q <> 0, u <> 0 };
(q - nh / dh) / (nh / dh) -> ((q - nh * inverse) / (nh * inverse) + 1) * (1 + (inverse - 1 / dh) / (1 / dh)) - 1
                             { nh <> 0, dh <> 0, inverse <> 0 };
(q - u) / u -> (q - nh / dh) / (nh / dh) * (1 + edl) + edl { u <> 0, nh <> 0 };
# The roundings of l and uh poly are bounded by an ulp of their range:
# eight binades a case, finer where the series' terms count.
$ q in (1b-892, 1b-884, 1b-876, 1b-868, 1b-860, 1b-852, 1b-844, 1b-836, 1b-828, 1b-820, 1b-812, 1b-804, 1b-796, 1b-788,
         1b-780, 1b-772, 1b-764, 1b-756, 1b-748, 1b-740, 1b-732, 1b-724, 1b-716, 1b-708, 1b-700, 1b-692, 1b-684, 1b-676,
         1b-668, 1b-660, 1b-652, 1b-644, 1b-636, 1b-628, 1b-620, 1b-612, 1b-604, 1b-596, 1b-588, 1b-580, 1b-572, 1b-564,
         1b-556, 1b-548, 1b-540, 1b-532, 1b-524, 1b-516, 1b-508, 1b-500, 1b-492, 1b-484, 1b-476, 1b-468, 1b-460, 1b-452,
         1b-444, 1b-436, 1b-428, 1b-420, 1b-412, 1b-404, 1b-396, 1b-388, 1b-380, 1b-372, 1b-364, 1b-356, 1b-348, 1b-340,
         1b-332, 1b-324, 1b-316, 1b-308, 1b-300, 1b-292, 1b-284, 1b-276, 1b-268, 1b-260, 1b-252, 1b-244, 1b-236, 1b-228,
         1b-220, 1b-212, 1b-204, 1b-196, 1b-188, 1b-180, 1b-172, 1b-164, 1b-156, 1b-148, 1b-140, 1b-132, 1b-124, 1b-116,
         1b-108, 1b-100, 1b-92, 1b-84, 1b-76, 1b-68, 1b-60, 1b-52, 1b-44, 1b-36, 1b-28, 1b-20, 1b-12, 1b-11,
         1b-10, 1b-9, 1b-8, 0x1.1p-8, 0x1.2p-8, 0x1.3p-8, 0x1.4p-8, 0x1.5p-8, 0x1.6p-8, 0x1.7p-8, 0x1.8p-8, 0x1.9p-8, 0x1.ap-8, 0x1.bp-8,
         0x1.cp-8, 0x1.dp-8, 0x1.ep-8, 0x1.fp-8);
