#!/usr/bin/env python3
"""Words of each note's visible text found in order in pdftotext's text (the longest
common subsequence) and whole in MuPDF's (and ghostscript's), per script.

usage: bench/pdf_words.py RUNNER OUTDIR NOTE.md... [--loose] [--show]

RUNNER is build/tests/conversion/conversion_runner, which exports each note to OUTDIR as
the program does (`conversion_runner pdf in.md out.pdf 2048 60`). pdftotext's embedding
marks (around each run of Latin letters or digits) count as places where a word may end
or go on. --loose
leaves out the signs around each word, and around each piece between two marks: the
signs and spaces pdftotext pulls into such a run. --show lists the words not found.
Notes named like ar1.md, fa2.md, he3.md are counted under their script; others as latin.
"""
import os
import re
import subprocess
import sys
import unicodedata
from collections import Counter

env = dict(os.environ, QT_QPA_PLATFORM="offscreen")


def visible_words(md):
    text = md
    if text.startswith("---\n"):
        end = text.find("\n---\n", 4)
        if end >= 0:
            text = text[end + 5:]
    out = []
    fence = False
    for line in text.split("\n"):
        if re.match(r"^\s*(```|~~~)", line):
            fence = not fence
            continue
        if fence:
            out.append(line)
            continue
        if re.match(r"^\s*\|?\s*:?-{2,}:?\s*(\|\s*:?-{2,}:?\s*)*\|?\s*$", line):
            continue
        line = re.sub(r"^\s*#{1,6}\s+", "", line)
        line = re.sub(r"^(\s*>)+\s?", "", line)
        line = re.sub(r"^\s*\[![A-Z]+\]\s*", "", line)
        line = re.sub(r"^\s*([-*+]|\d+[.)])\s+(\[[ xX]\]\s+)?", "", line)
        line = re.sub(r"!\[[^\]]*\]\([^)]*\)", " ", line)
        line = re.sub(r"\[\[([^\]|]*\|)?([^\]]*)\]\]", r"\2", line)
        line = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", line)
        line = re.sub(r"<[^>]+>", " ", line)
        line = line.replace("**", "").replace("~~", "").replace("`", "")
        line = re.sub(r"(^|\s)[*_]+|[*_]+(\s|$)", r"\1\2", line)
        line = line.replace("\\|", "\x00").replace("|", " ").replace("\x00", "|")
        out.append(line)
    return norm(" ".join(out)).split()


NOSPACE = re.compile("([\u0e00-\u0e7f\u1780-\u17ff\u3000-\u30ff\u3400-\u9fff\uac00-\ud7af\uff00-\uffef])")
LOOSE = "--loose" in sys.argv


def norm(s):
    s = unicodedata.normalize("NFKC", s)
    # Scripts written without spaces: each character a word of its own.
    s = NOSPACE.sub(r" \1 ", s)
    if LOOSE:
        # words without the signs around them: poppler moves a sign next to a number
        # or a Latin word into that word's run (its embedding marks)
        # each piece between poppler's embedding marks too: a sign pulled into a run stands
        # between a mark and its word
        s = " ".join("\x01".join(p.strip("()[]{}.,:;!?\"'،؛؟«»—-") for p in w.split("\x01")) for w in s.split())
    # Variation selectors: emoji presentation selectors are not letters.
    s = s.replace("\ufe0f", "").replace("\ufe0e", "")
    return s


def read(cmd):
    r = subprocess.run(cmd, capture_output=True, env=env)
    # poppler wraps right-to-left lines and the runs inside them in embedding marks of
    # its own (U+202A-U+202C), which are no characters of the note: they stand where a
    # word may end (a Latin word's run ends there) or go on (a number inside a word).
    return re.sub("[\u202a-\u202e\u2066-\u2069]", "\x01", r.stdout.decode("utf-8", "replace"))


def pieces(text):
    """The reader's text as pieces, each with whether the next piece follows it with no
    space (only an embedding mark) between."""
    out = []
    for chunk in text.split():
        parts = [p for p in chunk.split("\x01") if p]
        for k, p in enumerate(parts):
            out.append((p, k + 1 < len(parts)))
    return out


def matches(word, b, j):
    """The numbers of pieces from j on that make the word (one piece, or pieces joined
    by embedding marks)."""
    got = []
    text = ""
    for k in range(j, min(j + 4, len(b))):
        text += b[k][0]
        if text == word:
            got.append(k - j + 1)
        if not b[k][1] or not word.startswith(text):
            break
    return got


def lcs_pieces(a, b):
    n, m = len(a), len(b)
    t = [[0] * (m + 2) for _ in range(n + 1)]
    for i in range(n - 1, -1, -1):
        for j in range(m - 1, -1, -1):
            best = max(t[i + 1][j], t[i][j + 1])
            for length in matches(a[i], b, j):
                best = max(best, 1 + t[i + 1][j + length])
            t[i][j] = best
    i = j = 0
    missing = []
    while i < n and j < m:
        lens = [l for l in matches(a[i], b, j) if 1 + t[i + 1][j + l] == t[i][j]]
        if lens:
            i += 1; j += lens[0]
        elif t[i + 1][j] >= t[i][j + 1]:
            missing.append(a[i]); i += 1
        else:
            j += 1
    missing += a[i:]
    return t[0][0], missing


def whole(a, b):
    if b and isinstance(b[0], tuple):
        words = [p for p, _ in b]
        for j in range(len(b)):
            text = b[j][0]
            for k in range(j + 1, min(j + 4, len(b))):
                if not b[k - 1][1]:
                    break
                text += b[k][0]
                words.append(text)
        b = words
    have = Counter(b)
    found = 0
    missing = []
    for w in a:
        if have[w] > 0:
            have[w] -= 1
            found += 1
        else:
            missing.append(w)
    return found, missing


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    show = "--show" in sys.argv
    runner, outdir, notes = args[0], args[1], args[2:]
    os.makedirs(outdir, exist_ok=True)
    totals = {}
    for note in notes:
        name = os.path.splitext(os.path.basename(note))[0]
        pdf = os.path.join(outdir, name + ".pdf")
        r = subprocess.run([runner, "pdf", note, pdf, "2048", "60"], capture_output=True, env=env)
        if r.returncode != 0 or not os.path.exists(pdf):
            print(name, "EXPORT FAILED", r.stderr.decode()[-300:])
            continue
        words = visible_words(open(note, encoding="utf-8").read())
        pop = pieces(norm(read(["pdftotext", "-enc", "UTF-8", pdf, "-"])))
        mu = pieces(norm(read(["mutool", "draw", "-q", "-F", "txt", "-o", "-", pdf])))
        gs = pieces(norm(read(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=txtwrite", "-sOutputFile=-", pdf])))
        inorder, order_missing = lcs_pieces(words, pop)
        mwhole, mmiss = whole(words, mu)
        pwhole, pmiss = whole(words, pop)
        gwhole, _ = whole(words, gs)
        n = len(words)
        lang = re.match(r"[a-z]+", name).group(0) if re.match(r"(ar|he|fa|th|zh|ja)\d", name) else "latin"
        t = totals.setdefault(lang, [0, 0, 0, 0, 0])
        for k, v in enumerate((n, inorder, pwhole, mwhole, gwhole)):
            t[k] += v
        print(f"{name:40s} words {n:4d}  poppler in order {100*inorder/n:6.1f}  whole {100*pwhole/n:6.1f}"
              f"  mupdf whole {100*mwhole/n:6.1f}  gs whole {100*gwhole/n:6.1f}")
        if show:
            miss = order_missing
            if miss:
                print("   poppler order misses:", " ".join(miss[:40]))
            if mmiss:
                print("   mupdf misses:", " ".join(mmiss[:40]))
    print()
    print(f"{'script':8s} {'words':>6s} {'poppler in order':>17s} {'poppler whole':>14s} {'MuPDF whole':>12s} {'gs whole':>9s}")
    for lang, (n, a, b, c, d) in sorted(totals.items()):
        print(f"{lang:8s} {n:6d} {100*a/n:17.1f} {100*b/n:14.1f} {100*c/n:12.1f} {100*d/n:9.1f}")


main()
