#!/usr/bin/python3
"""Writes a two-sheet workbook with openpyxl, as a producer other than us would.

  write-openpyxl.py OUT [VARIANT]

VARIANT chooses how xl/workbook.xml declares the relationships namespace of the
<sheet> elements' ids:
  per-sheet   on every <sheet> element (openpyxl's own output)
  on-sheets   once on the <sheets> element, under the prefix "rel"
  root-other  on the root element, under the prefix "x"
Exit status 77 when openpyxl is not installed.
"""
import re
import sys
import zipfile

REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def main(out, variant):
    try:
        import openpyxl
    except ImportError:
        return 77
    book = openpyxl.Workbook()
    first = book.active
    first.title = "数据"
    first["A1"] = "甲"
    first["B1"] = "共用"
    first["A2"] = 3
    second = book.create_sheet("其他")
    second["A1"] = "共用"
    second["B1"] = "别处"
    book.save(out)
    if variant == "per-sheet":
        return 0
    with zipfile.ZipFile(out) as z:
        parts = {info.filename: z.read(info.filename) for info in z.infolist()}
    xml = parts["xl/workbook.xml"].decode("utf-8")
    xml = xml.replace(' xmlns:r="%s"' % REL, "")
    if variant == "on-sheets":
        xml = xml.replace("<sheets>", '<sheets xmlns:rel="%s">' % REL).replace(" r:id=", " rel:id=")
    elif variant == "root-other":
        xml = re.sub(r"<workbook ", '<workbook xmlns:x="%s" ' % REL, xml, count=1)
        xml = xml.replace(" r:id=", " x:id=")
    else:
        print("unknown variant", variant, file=sys.stderr)
        return 2
    parts["xl/workbook.xml"] = xml.encode("utf-8")
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts.items():
            z.writestr(name, data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else "per-sheet"))
