# reduceLarge (transform/angleFastPaths.h), Payne and Hanek's step above
# kMediumLimit: x 2/pi modulo 4 to 128 fraction bits (reduceTwoOverPi
# truncates, within 2^-127 of the true value: 2^-119 of a step pi/512),
# of which the integer part and the first 8 fraction bits make the index;
# f, the remaining 120 bits, is the remainder in steps, or 1 - f past the
# midpoint (a two's complement on 128 bits: exact), so f <= 1/2, and f >=
# 2^-30 or the accurate path takes the argument. fh and fm are f
# truncated to 53 and to 106 bits, less fh: exact doubles. p + pe0 is fh
# kStepHi exactly (twoProduct); the last fastTwoSum is exact (|p| >= |pe|).
# The signs are applied exactly after, so f >= 0 is enough.
# models: angleFastPaths.h reduceLarge 8a8dd4fc5e3d4dce
# models: anglesAccurate.cpp reduceTwoOverPi ed29dee704ed9ed2
@rnd = float<ieee_64, ne>;
f = fixed<-128, dn>(F);
fh = fixed<-53, dn>(f);
f106 = fixed<-106, dn>(f);
fm = f106 - fh;

p = rnd(fh * @kStepHi@);
pe0 = fh * @kStepHi@ - p;
a = rnd(fh * @kStepLo@);
b = rnd(fm * @kStepHi@);
s = rnd(a + b);
pe = rnd(pe0 + s);
remainder = p + pe;  # hi + lo

step = Pi / 512;
exact = (f + ef) * step;

{ f in [1b-30, 0.5] /\ |ef| <= 1b-119
  /\ Pi in [3.14159265358979323846264338327950288419716939937510,
            3.14159265358979323846264338327950288419716939937511]
  -> |remainder - exact| <= @kReducedError@ /\ |remainder| <= @kRemainderLimit@ }

remainder - exact -> (pe - (pe0 + s)) + (s - (a + b)) + (a - fh * @kStepLo@) + (b - fm * @kStepHi@)
                     + fh * (@kStepHi@ + @kStepLo@ - step) + fm * (@kStepHi@ - step)
                     + (f106 - f) * step - ef * step;
