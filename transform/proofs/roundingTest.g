# roundsSurely (transform/angleFastPaths.h): the ends of the interval,
# l + e and l - e rounded, must lie outside l +- error, so that up == down
# makes every value within error of h + l round to that double (rounding
# is monotonic: up >= RN(h + l + error), down <= RN(h + l - error)). h + l
# renormalised, scaled so that h is in [1, 2] (nothing here depends on the
# scale but the widening's floor, which is relative to |h|); |l| is then
# at most half an ulp, 2^-53. error is any bound up to 2^10 |h|: the arc
# tangent's stays below 2^-63 |h|, but the tangent's counts the reduction's
# error d as d (1 + hi^2) (1 + 2^-10), which reaches 2^-33.2 |h| near pi/2
# (x = 0x1.921fb54442d18p+0) and 2^-26 |h| near a multiple of pi, where |h|
# can be as small as the remainder, 2^-61; the case split takes it a binade
# at a time.
# models: angleFastPaths.h roundsSurely 05fb7f53868a68df
@rnd = float<ieee_64, ne>;
h = rnd(H); l = rnd(L); error = rnd(Error);
widening = rnd(1 + @kRoundingWidening@);
e = rnd(rnd(error * widening) + rnd(h * @kRoundingFloor@));
upper = rnd(l + e);
lower = rnd(l - e);

{ h in [1, 2] /\ |l| <= 1b-53 /\ error in [0, 1b10]
  -> upper - (l + error) >= 0 /\ (l - error) - lower >= 0 }

upper - (l + error) -> (upper - (l + e)) + (e - error);
(l - error) - lower -> (e - error) - (lower - (l - e));
e - error -> (e - (rnd(error * widening) + rnd(h * @kRoundingFloor@)))
             + (rnd(error * widening) - error * widening) + error * (widening - 1)
             + rnd(h * @kRoundingFloor@);
$ error in (1b-110, 1b-109, 1b-108, 1b-107, 1b-106, 1b-105, 1b-104, 1b-103, 1b-102, 1b-101, 1b-100,
  1b-99, 1b-98, 1b-97, 1b-96, 1b-95, 1b-94, 1b-93, 1b-92, 1b-91, 1b-90, 1b-89, 1b-88, 1b-87, 1b-86,
  1b-85, 1b-84, 1b-83, 1b-82, 1b-81, 1b-80, 1b-79, 1b-78, 1b-77, 1b-76, 1b-75, 1b-74, 1b-73, 1b-72,
  1b-71, 1b-70, 1b-69, 1b-68, 1b-67, 1b-66, 1b-65, 1b-64, 1b-63, 1b-62, 1b-61, 1b-60, 1b-59, 1b-58,
  1b-57, 1b-56, 1b-55, 1b-54, 1b-53, 1b-52, 1b-51, 1b-50, 1b-49, 1b-48, 1b-47, 1b-46, 1b-45, 1b-44,
  1b-43, 1b-42, 1b-41, 1b-40, 1b-39, 1b-38, 1b-37, 1b-36, 1b-35, 1b-34, 1b-33, 1b-32, 1b-31, 1b-30,
  1b-29, 1b-28, 1b-27, 1b-26, 1b-25, 1b-24, 1b-23, 1b-22, 1b-21, 1b-20, 1b-19, 1b-18, 1b-17, 1b-16,
  1b-15, 1b-14, 1b-13, 1b-12, 1b-11, 1b-10, 1b-9, 1b-8, 1b-7, 1b-6, 1b-5, 1b-4, 1b-3, 1b-2, 1b-1, 1b0,
  1b1, 1b2, 1b3, 1b4, 1b5, 1b6, 1b7, 1b8, 1b9);
