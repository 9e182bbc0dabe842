#!/usr/bin/python3
"""Cell fills and comments, written and read by outside programs.

  marks.py make OUT.xlsx           openpyxl writes a sheet a clerk might have: a styled number
                                   cell (format 0.00, bold, thin border) in B2, a text with
                                   blanks in C2, a date in D2, comments in A1 and D3 (author 王)
                                   and a second sheet 其他 with a value in A1
  marks.py read FILE               JSON: sheet -> cell -> {value, fill, comment, author,
                                   format, bold, border} for every cell with a value, a fill
                                   or a comment
  marks.py soffice FILE OUTDIR     LibreOffice converts FILE to xlsx in OUTDIR, then `read` of it

Exit status 0 on success, 1 when the reader refuses the file, 77 when it is not installed.
"""
import datetime
import json
import os
import shutil
import subprocess
import sys

SKIP = 77


def make(path):
    import openpyxl
    from openpyxl.comments import Comment
    from openpyxl.styles import Border, Font, Side

    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "录入"
    ws["A1"] = "名称"
    ws["A1"].comment = Comment("原有批注", "王")
    ws["B1"] = "金额"
    ws["C1"] = "备注"
    ws["D1"] = "日期"
    ws["A2"] = "甲"
    ws["B2"] = 12.5
    ws["B2"].number_format = "0.00"
    ws["B2"].font = Font(bold=True)
    thin = Side(style="thin")
    ws["B2"].border = Border(left=thin, right=thin, top=thin, bottom=thin)
    ws["C2"] = "  两头有空格 "
    ws["D2"] = datetime.date(2024, 3, 5)
    ws["D2"].number_format = "yyyy/m/d"
    ws["D3"] = "x"
    ws["D3"].comment = Comment("另一条", "王")
    other = wb.create_sheet("其他")
    other["A1"] = 1
    wb.save(path)
    return 0


def read(path):
    try:
        import openpyxl
    except ImportError:
        return SKIP
    try:
        wb = openpyxl.load_workbook(path)
    except Exception as e:  # the reader refuses the file
        print(e, file=sys.stderr)
        return 1
    out = {}
    for ws in wb.worksheets:
        cells = {}
        for row in ws.iter_rows():
            for c in row:
                fill = None
                if c.fill is not None and c.fill.fill_type == "solid":
                    fill = str(c.fill.fgColor.rgb)[-6:].upper()
                if c.value is None and fill is None and c.comment is None:
                    continue
                v = c.value
                if isinstance(v, (datetime.datetime, datetime.date)):
                    v = v.isoformat()
                cells[c.coordinate] = {
                    "value": v,
                    "fill": fill,
                    "comment": c.comment.text if c.comment else None,
                    "author": c.comment.author if c.comment else None,
                    "format": c.number_format,
                    "bold": bool(c.font and c.font.b),
                    "border": bool(c.border and c.border.left and c.border.left.style),
                }
        out[ws.title] = cells
    print(json.dumps(out, ensure_ascii=False))
    return 0


def soffice(path, outdir):
    exe = shutil.which("soffice") or shutil.which("libreoffice")
    if not exe:
        return SKIP
    profile = "file://" + os.path.join(outdir, "profile")
    subprocess.run([exe, "-env:UserInstallation=" + profile, "--headless", "--convert-to",
                    "xlsx", "--outdir", outdir, path], check=True, capture_output=True,
                   timeout=300)
    stem = os.path.splitext(os.path.basename(path))[0]
    return read(os.path.join(outdir, stem + ".xlsx"))


def main():
    command = sys.argv[1]
    if command == "make":
        return make(sys.argv[2])
    if command == "read":
        return read(sys.argv[2])
    if command == "soffice":
        return soffice(sys.argv[2], sys.argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
