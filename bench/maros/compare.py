#!/usr/bin/python3
"""Side by side: bench_Maros --csv (ours) and cvxopt_qp.py --csv (CVXOPT)
on the same QPs. Per problem both verdicts and times and the ratio ours /
CVXOPT; then the median ratio over the problems both solve, the problems
above 10 times CVXOPT's time, and those CVXOPT fails where ours takes more
than 30 s or fails too. Times are processor seconds (one core each).

    /usr/bin/python3 bench/maros/compare.py OURS.csv CVXOPT.csv
"""
import csv
import statistics
import sys


def table(path):
    with open(path) as f:
        return {row["problem"]: row for row in csv.DictReader(f)}


def main(ours_path, peer_path):
    ours, peer = table(ours_path), table(peer_path)
    ratios, slow, hard = [], [], []
    print("%-10s %6s %9s %6s %9s %8s" % ("problem", "ours", "cpu s", "cvxopt", "cpu s", "ratio"))
    for name in sorted(set(ours) & set(peer)):
        a, b = ours[name], peer[name]
        ta, tb = float(a["cpu"]), float(b["cpu"])
        both = a["verdict"] == "ok" and b["verdict"] == "ok"
        ratio = ta / max(tb, 1e-6)
        print("%-10s %6s %9.3f %6s %9.3f %8.2f" % (name, a["verdict"], ta, b["verdict"], tb, ratio))
        if both:
            ratios.append(ratio)
            if ratio > 10:
                slow.append((name, ratio))
        elif b["verdict"] != "ok" and (a["verdict"] != "ok" or ta > 30):
            hard.append((name, a["verdict"], ta))
    print("\nboth solve %d; median ours / CVXOPT %.2f; ours faster on %d" %
          (len(ratios), statistics.median(ratios) if ratios else float("nan"),
           sum(r < 1 for r in ratios)))
    print("above 10 times CVXOPT: %s" % ", ".join("%s %.1f" % s for s in slow))
    print("CVXOPT fails, ours fails or takes over 30 s: %s" %
          ", ".join("%s %s %.1f s" % h for h in hard))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
