#!/usr/bin/python3
"""Writes the seed inputs of fuzz_biff_reader into FOLDER: the workbook stream of every legacy
fixture (records only) and two whole .xls files.

Run: /usr/bin/python3 make_seeds.py FOLDER   (needs python3-olefile)
"""
import glob
import os
import shutil
import sys

import olefile

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "..", "tests", "platform", "workbook", "fixtures")


def main(folder):
    os.makedirs(folder, exist_ok=True)
    files = sorted(glob.glob(os.path.join(FIXTURES, "*.xls")) + glob.glob(os.path.join(FIXTURES, "biff", "*.xls")))
    for path in files:
        ole = olefile.OleFileIO(path)
        name = "Workbook" if ole.exists("Workbook") else "Book"
        with open(os.path.join(folder, os.path.basename(path) + ".stream"), "wb") as f:
            f.write(ole.openstream(name).read())
    for path in files[:2]:
        shutil.copy(path, os.path.join(folder, os.path.basename(path)))


if __name__ == "__main__":
    main(sys.argv[1])
