# tangentParts (transform/angleFastPaths.h) for m = 0: T is zero
# (kTanEighth[0] = {0, 0}), so P = th + tl exactly (each sum adds a zero),
# Q = 1 exactly, and the result is t' or 1/t' (w = 0 in quarters 0 and 2),
# rounded by divide; within kTangentError |hi| of tan r' or 1/tan r'. The
# hypotheses as in tangent.g; rh > 0 is enough (every step is odd in r'),
# and rh >= 2^-200, far below any remainder (see sinCosCombineAtZero.g).
# Every improvement of a bound kept, however small (the case split needs
# them: with the default 1 % threshold some cases stop short).
# models: angleFastPaths.h tangentParts 5cd1f15f329f0d21
# models: doubleDouble.h divide 152809deb18279fd
# not used here: kTanEighth (quarterTables.sollya: row 0 is {0, 0})
# not used here: kTangentReductionMargin (tangentReduction.sollya)
#@ -Echange-threshold=0
@rnd = float<ieee_64, ne>;
rh = rnd(Rh);
rl = rh * er;
c3 = @kTangentSeries[0]@;
c5 = @kTangentSeries[1]@;
c7 = @kTangentSeries[2]@;

r2 = rnd(rh * rh);
poly = rnd(rh * rnd(r2 * rnd(c3 + rnd(r2 * rnd(c5 + rnd(r2 * c7))))));
inner = rnd(rnd(r2 * rl) + poly);
tl = rnd(rl + inner);
Pc = rh + tl;

PT = rh * (rh * rh * (c3 + rh * rh * (c5 + rh * rh * c7)));
tt = rh + PT + rh * (1 + g) * et + rl + rl * (rh * rh + kt);  # tan r'
eP = (Pc - tt) / tt;
direct = Pc * (1 + ed);
inverse = 1 / Pc * (1 + ed);
hiDirect = rnd(direct);
hiInverse = rnd(inverse);

{ rh in [1b-200, @kRemainderLimit@] /\ |er| <= 1b-53
  /\ |et| <= @kTangentSeriesError@ /\ g in [0, 1b-18] /\ kt in [-1b-68, 1b-32]
  /\ |ed| <= @kDivideError@
  -> |(direct - tt) / hiDirect| <= @kTangentError@
     /\ |(inverse - 1 / tt) / hiInverse| <= @kTangentError@ }

eP -> ((tl - (rl + inner)) / rh + (inner - (rnd(r2 * rl) + poly)) / rh + (rnd(r2 * rl) - r2 * rl) / rh
       + er * (r2 - rh * rh) + (poly - PT) / PT * (PT / rh) - (1 + g) * et - er * kt) / (tt / rh)
      { rh <> 0, tt <> 0, PT <> 0 };
(direct - tt) / hiDirect -> ((1 + eP) * (1 + ed) - 1) / ((1 + eP) * (1 + ed)) / (hiDirect / direct)
                            { tt <> 0, direct <> 0, hiDirect <> 0 };
(inverse - 1 / tt) / hiInverse -> ((1 + ed) / (1 + eP) - 1) / ((1 + ed) / (1 + eP)) / (hiInverse / inverse)
                                  { tt <> 0, Pc <> 0, inverse <> 0, hiInverse <> 0 };
tt / rh -> 1 + PT / rh + (1 + g) * et + er + er * (rh * rh + kt) { rh <> 0 };
hiDirect / direct -> 1 + (hiDirect - direct) / direct { direct <> 0 };
hiInverse / inverse -> 1 + (hiInverse - inverse) / inverse { inverse <> 0 };
# The roundings of tl and its inner sum are bounded by an ulp of their
# range: two binades a case.
$ rh in (1b-198, 1b-196, 1b-194, 1b-192, 1b-190, 1b-188, 1b-186, 1b-184, 1b-182, 1b-180, 1b-178, 1b-176,
         1b-174, 1b-172, 1b-170, 1b-168, 1b-166, 1b-164, 1b-162, 1b-160, 1b-158, 1b-156, 1b-154, 1b-152,
         1b-150, 1b-148, 1b-146, 1b-144, 1b-142, 1b-140, 1b-138, 1b-136, 1b-134, 1b-132, 1b-130, 1b-128,
         1b-126, 1b-124, 1b-122, 1b-120, 1b-118, 1b-116, 1b-114, 1b-112, 1b-110, 1b-108, 1b-106, 1b-104,
         1b-102, 1b-100, 1b-98, 1b-96, 1b-94, 1b-92, 1b-90, 1b-88, 1b-86, 1b-84, 1b-82, 1b-80,
         1b-78, 1b-76, 1b-74, 1b-72, 1b-70, 1b-68, 1b-66, 1b-64, 1b-62, 1b-60, 1b-58, 1b-56,
         1b-54, 1b-52, 1b-50, 1b-48, 1b-46, 1b-44, 1b-42, 1b-40, 1b-38, 1b-36, 1b-34, 1b-32,
         1b-30, 1b-28, 1b-26, 1b-24, 1b-22, 1b-20, 1b-18, 1b-16, 1b-14, 1b-12, 1b-10);
