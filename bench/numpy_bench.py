"""NALT against NumPy, as a Python user would call either: NALT through
ctypes on Fortran-ordered (column-major) arrays, NumPy's own functions on
the same arrays (np.max, np.cumsum and np.cumprod along the rows, and the
ratio matrix and the thresholding written with np.where).  Each shape's
two calls go in turn, in batches of at least 2 ms, and each keeps its best
batch.  Prints the shapes' table, then per routine the worst and the median
of NumPy's time over NALT's (above 1, NALT is faster).

    python3 bench/numpy_bench.py build-bench/src/NALT.so [--quick]

Needs Debian's python3-numpy; for benchmarking only.
"""
import ctypes
import statistics
import sys
import time

import numpy as np

lib = ctypes.CDLL(sys.argv[1])
quick = "--quick" in sys.argv
dp = ctypes.POINTER(ctypes.c_double)
ip = ctypes.POINTER(ctypes.c_int32)


def ptr(a):
    return a.ctypes.data_as(dp)


def count(n):
    return ctypes.byref(ctypes.c_int32(n))


def batch_for(fn):
    """Calls of fn that take at least 2 ms."""
    batch = 1
    while True:
        t0 = time.perf_counter()
        for _ in range(batch):
            fn()
        if time.perf_counter() - t0 >= 2e-3:
            return batch
        batch *= 2


def pair(f, g, rounds):
    """Best time per call of f and of g, called in turn."""
    batch = batch_for(f)
    times = [float("inf"), float("inf")]
    for r in range(rounds):
        for i, fn in ((0, f), (1, g)) if r % 2 == 0 else ((1, g), (0, f)):
            t0 = time.perf_counter()
            for _ in range(batch):
                fn()
            times[i] = min(times[i], (time.perf_counter() - t0) / batch)
    return times


rng = np.random.default_rng(1)
sizes = [1 << 16, 1 << 20] if quick else [1 << 16, 1 << 20, 1 << 24, 1 << 28]
rounds = 5 if quick else 15
results = {}
print("| routine | shape | input | NALT | NumPy | NumPy time / NALT time |")
print("|---|---|---:|---:|---:|---:|")
for size in sizes:
    n = size // 8
    shapes = [(n // 8, 8), (n // 1024, 1024), (8, n // 8), (2, n // 2)]
    for rows, cols in shapes:
        a = np.asfortranarray(rng.uniform(0.5, 1.5, (rows, cols)))
        out = np.empty((rows, cols), order="F")
        rmax = np.empty(rows)
        nr, nc = count(rows), count(cols)
        # The addresses are taken once, as a wrapper would keep them.
        pa, po, pm = ptr(a), ptr(out), ptr(rmax)
        calls = {
            "maxRow": (lambda: lib.maxRow(pa, nr, nc, pm), lambda: np.max(a, axis=1, out=rmax)),
            "rowCumsum": (lambda: lib.rowCumsum(pa, nr, nc, po), lambda: np.cumsum(a, axis=1, out=out)),
            "rowCumprod": (lambda: lib.rowCumprod(pa, nr, nc, po), lambda: np.cumprod(a, axis=1, out=out)),
        }
        if rows > 8:
            den = a + 1.0
            pd = ptr(den)
            y = rng.integers(0, cols, rows, dtype=np.int32)
            yc = y.ctypes.data_as(ip)
            j = np.arange(cols)
            yy = y[:, None]
            calls["yseqlogconstructor"] = (
                lambda: lib.yseqlogconstructor(pa, pd, nr, nc, yc, po),
                lambda: np.where(j < yy, a / den, np.where(j == yy, 1.0 / den, 0.0)))
        if cols <= 8:
            w = rng.uniform(0.0, 2.0, rows)
            norms = np.zeros(rows)
            gs, ng = count(cols), count(rows)
            pw, pn = ptr(w), ptr(norms)
            lam = ctypes.c_double(0.01)
            plam = ctypes.byref(lam)

            def nalt_lasso():
                lam.value = 0.01
                lib.lassoC(pa, plam, pw, gs, ng, pn, po)

            def numpy_lasso():
                e = 0.01 * np.sqrt(cols) * w
                d = np.sqrt(norms + np.sum(a * a, axis=1))
                f = np.where(d > e, 1.0 - e / d, 0.0)
                return d, a * f[:, None]
            calls["lassoC"] = (nalt_lasso, numpy_lasso)
        for routine, (f, g) in calls.items():
            t = pair(f, g, rounds)
            ratio = t[1] / t[0]
            results.setdefault(routine, []).append(ratio)
            label = f"{rows} x {cols}"
            print(f"| {routine} | {label} | {size >> 10} KiB | {t[0] * 1e6:.1f} us | {t[1] * 1e6:.1f} us | "
                  f"{ratio:.1f} |", flush=True)

print("\n| routine | NumPy time / NALT time: worst | median |\n|---|---:|---:|")
for routine, ratios in results.items():
    print(f"| {routine} | {min(ratios):.2f} | {statistics.median(ratios):.2f} |")
