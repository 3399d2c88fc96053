#!/usr/bin/python3
"""The benchmark peer of bench_Maros: CVXOPT's interior-point QP solver
(solvers.qp, default settings) on the same converted QPs, as
    minimise 1/2 x'Px + q'x  subject to  G x <= h,  A x = b
with P = Q, q = c, sparse P, G and A: an equality row goes to A, each
finite side of another row and each finite bound of x to G; free rows are
dropped. Only solvers.qp is timed. Per problem: CVXOPT's status, the
objective's error against the published optimum (as bench_Maros: relative,
absolute below 1), seconds and processor seconds, iterations.

    bash bench/maros/setup.sh     # installs python3-cvxopt once
    taskset -c K /usr/bin/python3 bench/maros/cvxopt_qp.py DIR OPTIMAL [--cap S] [--csv FILE] [NAME ...]

Each problem runs in a child process with at most S processor seconds
(default 300); BLAS threads are held at one.
"""
import os
import sys

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
os.environ.setdefault("OMP_NUM_THREADS", "1")

import json
import math
import resource
import struct
import time
from array import array


def read_qp(path):
    """The binary form of bench/maros/convert.m."""
    with open(path, "rb") as f:
        data = f.read()
    n, m, nq, na = struct.unpack_from("<4i", data, 0)
    offset = 16

    def take(kind, count):
        nonlocal offset
        values = array(kind)
        values.frombytes(data[offset:offset + values.itemsize * count])
        if sys.byteorder != "little":
            values.byteswap()
        offset += values.itemsize * count
        return values

    def columns(rows, cols, nnz):
        start = take("i", cols + 1)
        index = take("i", nnz)
        value = take("d", nnz)
        return rows, cols, start, index, value

    Q = columns(n, n, nq)
    c = take("d", n)
    A = columns(m, n, na)
    rl, ru, lb, ub = (take("d", k) for k in (m, m, n, n))
    return dict(n=n, m=m, Q=Q, c=c, A=A, rl=rl, ru=ru, lb=lb, ub=ub)


def read_optimal(path):
    table = {}
    with open(path) as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            name, constant, value = line.split()[:3]
            table[name] = (0.0 if constant == "NaN" else float(constant), float(value))
    return table


def triplets(matrix):
    rows, cols, start, index, value = matrix
    j = [c for c in range(cols) for _ in range(start[c + 1] - start[c])]
    return list(index), j, list(value)


def problem(qp):
    """P, q, G, h, A, b as CVXOPT matrices."""
    from cvxopt import matrix, spmatrix
    n, m = qp["n"], qp["m"]
    qi, qj, qv = triplets(qp["Q"])
    P = spmatrix(qv, qi, qj, (n, n))
    ai, aj, av = triplets(qp["A"])
    rl, ru, lb, ub = qp["rl"], qp["ru"], qp["lb"], qp["ub"]
    by_row = [[] for _ in range(m)]
    for i, j, v in zip(ai, aj, av):
        by_row[i].append((j, v))
    gi, gj, gv, h = [], [], [], []
    ei, ej, ev, b = [], [], [], []

    def inequality(entries, sign, side):
        r = len(h)
        for j, v in entries:
            gi.append(r)
            gj.append(j)
            gv.append(sign * v)
        h.append(sign * side)

    for i in range(m):
        low, high = math.isfinite(rl[i]), math.isfinite(ru[i])
        if low and high and rl[i] == ru[i]:
            r = len(b)
            for j, v in by_row[i]:
                ei.append(r)
                ej.append(j)
                ev.append(v)
            b.append(rl[i])
            continue
        if high:
            inequality(by_row[i], 1.0, ru[i])
        if low:
            inequality(by_row[i], -1.0, rl[i])
    for j in range(n):
        if math.isfinite(ub[j]):
            inequality([(j, 1.0)], 1.0, ub[j])
        if math.isfinite(lb[j]):
            inequality([(j, 1.0)], -1.0, lb[j])
    G = spmatrix(gv, gi, gj, (len(h), n)) if h else None
    A = spmatrix(ev, ei, ej, (len(b), n)) if b else None
    return (P, matrix(list(qp["c"]), (n, 1)), G,
            matrix(h, (len(h), 1)) if h else None, A,
            matrix(b, (len(b), 1)) if b else None)


def objective(qp, x, constant):
    qi, qj, qv = triplets(qp["Q"])
    quadratic = math.fsum(x[i] * v * x[j] for i, j, v in zip(qi, qj, qv))
    return 0.5 * quadratic + math.fsum(c * v for c, v in zip(qp["c"], x)) + constant


def solve(directory, name, optimal):
    from cvxopt import solvers
    solvers.options["show_progress"] = False
    qp = read_qp(os.path.join(directory, name + ".qp"))
    P, q, G, h, A, b = problem(qp)
    t0, p0 = time.perf_counter(), time.process_time()
    try:
        sol = solvers.qp(P, q, G, h, A, b)
        status = sol["status"]
    except (ValueError, ArithmeticError) as e:
        sol, status = None, "error:" + type(e).__name__
    seconds, cpu = time.perf_counter() - t0, time.process_time() - p0
    constant, published = optimal.get(name, (0.0, float("nan")))
    error = float("inf")
    iterations = -1
    if sol is not None and sol["x"] is not None:
        x = list(sol["x"])
        value = objective(qp, x, constant)
        if math.isfinite(published) and math.isfinite(value):
            error = abs(value - published) / max(1.0, abs(published))
        iterations = sol.get("iterations", -1)
    return status, error, seconds, cpu, iterations


def capped(directory, name, optimal, cap):
    """solve() in a child with at most cap processor seconds."""
    read_end, write_end = os.pipe()
    t0 = time.perf_counter()
    child = os.fork()
    if child == 0:
        os.close(read_end)
        resource.setrlimit(resource.RLIMIT_CPU, (int(cap), int(cap) + 2))
        try:
            result = solve(directory, name, optimal)
        except Exception as e:  # anything the peer raises is its failure
            result = ("error:" + type(e).__name__, float("inf"), 0.0, 0.0, -1)
        os.write(write_end, json.dumps(result).encode())
        os._exit(0)
    os.close(write_end)
    chunks = []
    while True:
        chunk = os.read(read_end, 4096)
        if not chunk:
            break
        chunks.append(chunk)
    os.close(read_end)
    os.waitpid(child, 0)
    if not chunks:
        return "cap", float("inf"), time.perf_counter() - t0, cap, -1
    return tuple(json.loads(b"".join(chunks).decode()))


def main(argv):
    args, names, cap, csv = [], [], 300.0, None
    k = 0
    while k < len(argv):
        if argv[k] == "--cap":
            cap = float(argv[k + 1])
            k += 2
        elif argv[k] == "--csv":
            csv = open(argv[k + 1], "w")
            k += 2
        else:
            args.append(argv[k])
            k += 1
    if len(args) < 2:
        sys.exit(__doc__)
    directory, optimal = args[0], read_optimal(args[1])
    names = args[2:] or sorted(f[:-3] for f in os.listdir(directory) if f.endswith(".qp"))
    print("%-10s %-12s %8s %9s %9s %5s %5s" % ("problem", "status", "obj err", "seconds",
                                              "cpu s", "iters", ""))
    if csv:
        csv.write("problem,status,error,seconds,cpu,iterations,verdict\n")
    solved = 0
    total = 0.0
    for name in names:
        status, error, seconds, cpu, iterations = capped(directory, name, optimal, cap)
        verdict = "ok" if status == "optimal" and error <= 1e-6 else "fail"
        solved += verdict == "ok"
        total += seconds
        print("%-10s %-12s %8.1e %9.3f %9.3f %5d %5s" % (name, status, error, seconds, cpu,
                                                        iterations, verdict), flush=True)
        if csv:
            csv.write("%s,%s,%.3e,%.4f,%.4f,%d,%s\n" % (name, status, error, seconds, cpu,
                                                        iterations, verdict))
            csv.flush()
    print("\nsolved %d of %d; total %.1f s" % (solved, len(names), total))


if __name__ == "__main__":
    main(sys.argv[1:])
