# doubleDouble::divide (transform/doubleDouble.h): (nh + nl) / (dh + dl) as
# q + r, for renormalised operands. Both are scaled to [1, 2] (the error is
# relative, and scaling by powers of 2 changes no rounding away from
# underflow); |nl| <= 2^-52 and |dl| <= 2^-53 cover a low part of at most
# half an ulp of its high part, and the numerator's up to one ulp.
# models: doubleDouble.h divide 152809deb18279fd
# models: doubleDouble.h twoProduct e4a962cf601dccb2
@rnd = float<ieee_64, ne>;
nh = rnd(Nh); nl = rnd(Nl); dh = rnd(Dh); dl = rnd(Dl);

inverse = rnd(1 / dh);
q = rnd(nh * inverse);
p = rnd(q * dh);
pe = q * dh - p;  # twoProduct: exact
t1 = rnd(nh - p);
t2 = rnd(t1 - pe);
qdl = rnd(q * dl);
s = rnd(nl - qdl);
sum = rnd(t2 + s);
r = rnd(sum * inverse);

N = nh + nl;
D = dh + dl;
M = N / D;
remainder = nh - q * dh;
X = remainder + (nl - q * dl);  # N - q D: r's exact aim is X / D
ideal = X / D;

{ nh in [1, 2] /\ dh in [1, 2] /\ |nl| <= 1b-52 /\ |dl| <= 1b-53
  -> |(q + r - M) / M| <= @kDivideError@
     # nh - p is exact (Sterbenz); the remainder itself may not be.
     /\ t1 - (nh - p) in [0, 0] }

(q + r - M) / M -> (r - ideal) / M { N <> 0, D <> 0 };
remainder -> -((q - nh * inverse) * dh + nh * (inverse - 1 / dh) * dh) { dh <> 0 };
r - ideal -> (r - sum * inverse) + sum * (inverse - 1 / dh) + (sum - X) / dh + X * dl / (dh * D)
             { dh <> 0, D <> 0 };
sum - X -> (sum - (t2 + s)) + (t2 - (t1 - pe)) + (t1 - (nh - p)) + (s - (nl - qdl)) - (qdl - q * dl);
$ nh in 16, dh in 16;
