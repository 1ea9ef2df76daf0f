# roundsSurely (transform/angleFastPaths.h): the ends of the interval,
# l + e and l - e rounded, must lie outside l +- error, so that up == down
# makes every value within error of h + l round to that double (rounding
# is monotonic: up >= RN(h + l + error), down <= RN(h + l - error)). h + l
# renormalised, scaled so that h is in [1, 2] (nothing here depends on the
# scale but the widening's floor, which is relative to |h|); |l| is then
# at most half an ulp, 2^-53. error is any bound up to 2^-40 |h| (the fast
# paths' are below 2^-60 |h|); the case split takes it a binade at a time.
# models: angleFastPaths.h roundsSurely 05fb7f53868a68df
@rnd = float<ieee_64, ne>;
h = rnd(H); l = rnd(L); error = rnd(Error);
widening = rnd(1 + @kRoundingWidening@);
e = rnd(rnd(error * widening) + rnd(h * @kRoundingFloor@));
upper = rnd(l + e);
lower = rnd(l - e);

{ h in [1, 2] /\ |l| <= 1b-53 /\ error in [0, 1b-40]
  -> upper - (l + error) >= 0 /\ (l - error) - lower >= 0 }

upper - (l + error) -> (upper - (l + e)) + (e - error);
(l - error) - lower -> (e - error) - (lower - (l - e));
e - error -> (e - (rnd(error * widening) + rnd(h * @kRoundingFloor@)))
             + (rnd(error * widening) - error * widening) + error * (widening - 1)
             + rnd(h * @kRoundingFloor@);
$ error in (1b-110, 1b-109, 1b-108, 1b-107, 1b-106, 1b-105, 1b-104, 1b-103, 1b-102, 1b-101, 1b-100, 1b-99, 1b-98, 1b-97, 1b-96, 1b-95, 1b-94, 1b-93, 1b-92, 1b-91, 1b-90, 1b-89, 1b-88, 1b-87, 1b-86, 1b-85, 1b-84, 1b-83, 1b-82, 1b-81, 1b-80, 1b-79, 1b-78, 1b-77, 1b-76, 1b-75, 1b-74, 1b-73, 1b-72, 1b-71, 1b-70, 1b-69, 1b-68, 1b-67, 1b-66, 1b-65, 1b-64, 1b-63, 1b-62, 1b-61, 1b-60, 1b-59, 1b-58, 1b-57, 1b-56, 1b-55, 1b-54, 1b-53, 1b-52, 1b-51, 1b-50, 1b-49, 1b-48, 1b-47, 1b-46, 1b-45, 1b-44, 1b-43, 1b-42, 1b-41);
