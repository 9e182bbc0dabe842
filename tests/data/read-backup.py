#!/usr/bin/python3
"""Reads a backup workbook as outside programs see it.

    read-backup.py BACKUP.xlsx [--libreoffice]

Prints one JSON object: "sheets", a list of {"name", "rows" (openpyxl's
max_row), "heading" (the texts of row 1 up to the first empty cell), "a2"
(the value of A2)} in workbook order. With --libreoffice the file is also
converted to PDF by LibreOffice headless and "libreoffice" says whether a PDF
came out. Exits 1 when openpyxl cannot read the file.
"""

import json
import os
import subprocess
import sys
import tempfile

from openpyxl import load_workbook


def main():
    path = sys.argv[1]
    book = load_workbook(path, read_only=True)
    sheets = []
    for sheet in book.worksheets:
        heading = []
        a2 = None
        for index, row in enumerate(sheet.iter_rows(min_row=1, max_row=2, values_only=True)):
            if index == 0:
                for value in row:
                    if value is None:
                        break
                    heading.append(str(value))
            else:
                a2 = row[0] if row else None
        sheets.append({"name": sheet.title, "rows": sheet.max_row or 0, "heading": heading,
                       "a2": a2 if a2 is None or isinstance(a2, (int, float)) else str(a2)})
    result = {"sheets": sheets}
    if "--libreoffice" in sys.argv:
        with tempfile.TemporaryDirectory() as out:
            subprocess.run(["soffice", "--headless", f"-env:UserInstallation=file://{out}/profile",
                            "--convert-to", "pdf", "--outdir", out, path],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
            pdf = os.path.join(out, os.path.splitext(os.path.basename(path))[0] + ".pdf")
            result["libreoffice"] = os.path.exists(pdf) and os.path.getsize(pdf) > 0
    print(json.dumps(result, ensure_ascii=False))


if __name__ == "__main__":
    main()
