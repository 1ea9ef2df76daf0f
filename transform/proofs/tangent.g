# tangentParts (transform/angleFastPaths.h) for m >= 1: P = T + t' and Q =
# 1 - T t' as double-doubles, then P/Q or Q/P by divide, within
# kTangentError |hi| of the quotient of the true P and Q (hi + lo is q + r,
# exactly). t' = tan r' with r' = rh + rl of either sign (the odd quarters
# negate it). Taken as given: |rh| <= kRemainderLimit, |rl| <= 2^-53 |rh|;
# Veltkamp's t1, rh rounded to nearest in 26 bits (tf t1 is then exact, tf
# having 27); the table as the sine's (sinCosCombine.g), tf at least
# kTanEighth[1][0]; the series' relative error (tangentSeries.sollya), tan
# rh within 2^-18 of rh, relative; tan r' - tan rh = rl (1 + tan^2 z), tan^2
# z within [-2^-68, 2^-32] of rh^2 (z between rh and r'); and divide's
# relative error (divide.g: P and Q are renormalised). Each fastTwoSum has
# its larger operand first (tf > 2 kRemainderLimit > |th|), so its error
# term is the exact difference.
# models: angleFastPaths.h tangentParts 5cd1f15f329f0d21
# models: doubleDouble.h divide 152809deb18279fd
# not used here: kTangentReductionMargin (tangentReduction.sollya)
@rnd = float<ieee_64, ne>;
@split = float<26, -1074, ne>;
tf = rnd(Tf); ts = rnd(Ts);
rh = rnd(Rh);
rl = rh * er;
c3 = @kTangentSeries[0]@;
c5 = @kTangentSeries[1]@;
c7 = @kTangentSeries[2]@;

# t' = th + tl
r2 = rnd(rh * rh);
poly = rnd(rh * rnd(r2 * rnd(c3 + rnd(r2 * rnd(c5 + rnd(r2 * c7))))));
inner = rnd(rnd(r2 * rl) + poly);
tl = rnd(rl + inner);
t1 = split(rh);
t2 = rh - t1;
# P = T + t'
ph0 = rnd(tf + rh);
pt = (tf + rh) - ph0;
pL = rnd(pt + rnd(ts + tl));
Pc = ph0 + pL;
# Q = 1 - T t'
qh0 = rnd(1 - tf * t1);
qt = (1 - tf * t1) - qh0;
x1 = rnd(tf * rnd(t2 + tl));
x2 = rnd(ts * rnd(rh + tl));
X = rnd(x1 + x2);
qL = rnd(qt - X);
Qc = qh0 + qL;

PT = rh * (rh * rh * (c3 + rh * rh * (c5 + rh * rh * c7)));
tt = rh + PT + rh * (1 + g) * et + rl + rl * (rh * rh + kt);  # tan r'
T = tf + ts - tf * ea;
Ps = T + tt;
Qs = 1 - T * tt;
eP = (Pc - Ps) / Ps;
eQ = (Qc - Qs) / Qs;
direct = Pc / Qc * (1 + ed);
inverse = Qc / Pc * (1 + ed);
hiDirect = rnd(direct);
hiInverse = rnd(inverse);

{ tf in [@kTanEighth[1][0]@, 1] /\ @FLT(tf, 27) /\ |ts / tf| <= 1b-27 /\ |ea| <= 1b-80
  /\ |rh| <= @kRemainderLimit@ /\ |er| <= 1b-53
  /\ |et| <= @kTangentSeriesError@ /\ g in [0, 1b-18] /\ kt in [-1b-68, 1b-32]
  /\ |ed| <= @kDivideError@
  -> |(direct - Ps / Qs) / hiDirect| <= @kTangentError@
     /\ |(inverse - Qs / Ps) / hiInverse| <= @kTangentError@ }

Pc - Ps -> (pL - (pt + rnd(ts + tl))) + (rnd(ts + tl) - (ts + tl)) + (tl - (tt - rh)) + tf * ea;
tl - (tt - rh) -> (tl - (rl + inner)) + (inner - (rnd(r2 * rl) + poly)) + (rnd(r2 * rl) - r2 * rl)
                  + (r2 - rh * rh) * rl + (poly - PT) - rh * (1 + g) * et - rl * kt;
Qc - Qs -> (qL - (qt - X)) - (X - (x1 + x2)) - (x1 - tf * rnd(t2 + tl)) - tf * (rnd(t2 + tl) - (t2 + tl))
           - (x2 - ts * rnd(rh + tl)) - ts * (rnd(rh + tl) - (rh + tl)) + (tf + ts) * ((tt - rh) - tl)
           - tf * ea * tt;
eP -> (Pc - Ps) / tf * (tf / Ps) { tf <> 0, Ps <> 0 };
(direct - Ps / Qs) / hiDirect -> ((1 + eP) / (1 + eQ) * (1 + ed) - 1) / ((1 + eP) / (1 + eQ) * (1 + ed))
                                 / (hiDirect / direct) { Ps <> 0, Qs <> 0, Pc <> 0, Qc <> 0, direct <> 0 };
(inverse - Qs / Ps) / hiInverse -> ((1 + eQ) / (1 + eP) * (1 + ed) - 1) / ((1 + eQ) / (1 + eP) * (1 + ed))
                                   / (hiInverse / inverse) { Ps <> 0, Qs <> 0, Pc <> 0, Qc <> 0, inverse <> 0 };
hiDirect / direct -> 1 + (hiDirect - direct) / direct { direct <> 0 };
hiInverse / inverse -> 1 + (hiInverse - inverse) / inverse { inverse <> 0 };
$ tf in (1b-7, 1b-6, 1b-5, 1b-4, 1b-3, 1b-2, 1b-1), tf in 8;
