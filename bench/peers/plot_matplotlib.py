"""The 7-panel year-of-minutes figure drawn the way an analyst would with matplotlib.

Reads the series the tessera benchmark wrote (float32, panel after panel,
525,600 minutes of 2023 each), puts each on a minute DatetimeIndex, and draws
the same figure: seven stacked panels sharing the x axis, 10 x 10.5 inches,
the same titles and unit labels and the same style entries, saved as a
300-dpi PNG with a tight bounding box (Agg). Prints the best of three runs as
seconds=<s>.
"""
import sys
import time

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402

PANELS = 7
SAMPLES = 525_600


def style():
    plt.rcParams.update({
        "axes.unicode_minus": False,
        "axes.spines.top": False,
        "svg.fonttype": "none",
        "axes.spines.right": False,
        "xtick.direction": "out",
        "ytick.direction": "out",
        "font.family": "serif",
        "font.serif": ["Noto Serif CJK SC", "AR PL UMing CN", "DejaVu Serif"],
        "font.size": 12,
        "mathtext.fontset": "stix",
        "pdf.fonttype": 42,
        "axes.xmargin": 0.01,
    })


def draw(series, output):
    fig, axes = plt.subplots(PANELS, 1, figsize=(10, 1.5 * PANELS), sharex=True)
    fig.subplots_adjust(hspace=0.5)
    for p, (ax, ts) in enumerate(zip(axes, series)):
        ax.plot(ts.index, ts.values)
        ax.set_title(f"台站{p + 1}/01/钻孔应变", fontdict={"family": "serif", "color": "black", "size": 11})
        ax.set_ylabel("应变/$ 10^{-10} $", fontdict={"family": "serif", "size": 11})
    fig.savefig(output, dpi=300, bbox_inches="tight")
    plt.close(fig)


def main(path, output, repeats=3):
    style()
    raw = np.fromfile(path, dtype="<f4").reshape(PANELS, SAMPLES)
    index = pd.date_range("2023-01-01 00:00:00", periods=SAMPLES, freq="min", name="STARTDATE")
    series = [pd.Series(raw[p], index=index, name="OBSVALUE") for p in range(PANELS)]
    best = None
    for _ in range(repeats):
        start = time.perf_counter()
        draw(series, output)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    print(f"seconds={best:.3f}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
