#!/usr/bin/python3
"""Outside readers of the workbooks the engine writes, driven by the tests.

  readers.py openpyxl FILE         JSON: sheets (name, zoom, active cell, cells with type,
                                   value and number format), active sheet, defined names
  readers.py parts FILE            JSON: part name -> SHA-256 of the stored (compressed) bytes and of
                                   the content, plus the text of the small XML parts tests inspect
  readers.py soffice-csv FILE DIR  LibreOffice converts every sheet to CSV in DIR (one file per sheet)
  readers.py xlrd FILE [PASSWORD] JSON of a legacy .xls as xlrd reads it (msoffcrypto-tool decrypts an
                                   encrypted one first): sheets with name and cells (type, value; dates
                                   as their serial number, errors as their text)

Exit status 0 on success, 1 when the reader refuses the file, 77 when it is not installed.
"""
import datetime
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

SKIP = 77


def openpyxl_dump(path):
    try:
        import openpyxl
    except ImportError:
        return SKIP
    try:
        wb = openpyxl.load_workbook(path)
    except Exception as e:  # the reader refuses the file
        print(e, file=sys.stderr)
        return 1
    out = {"active": wb.sheetnames.index(wb.active.title) + 1, "sheets": [], "names": {}}
    for dn in wb.defined_names.definedName:
        out["names"][dn.name] = dn.attr_text
    for ws in wb.worksheets:
        view = ws.sheet_view
        sel = view.selection[0].activeCell if view.selection else "A1"
        sheet = {"name": ws.title, "zoom": view.zoomScale, "activeCell": sel,
                 "tabSelected": bool(view.tabSelected), "cells": {},
                 "columns": [{"min": d.min, "max": d.max, "width": d.width,
                              "customWidth": bool(d.customWidth), "format": d.number_format}
                             for d in ws.column_dimensions.values() if d.min]}
        for row in ws.iter_rows():
            for c in row:
                if c.value is None:
                    continue
                v = c.value
                if isinstance(v, bool):
                    t = "boolean"
                elif isinstance(v, (int, float)):
                    t = "number"
                    v = float(v)
                elif isinstance(v, (datetime.datetime, datetime.date)):
                    t = "datetime"
                    v = v.isoformat()
                elif isinstance(v, str) and c.data_type == "f":
                    t = "formula"
                elif isinstance(v, str) and c.data_type == "e":
                    t = "error"
                else:
                    t = "text"
                    v = str(v)
                sheet["cells"][c.coordinate] = {"type": t, "value": v, "format": c.number_format}
        out["sheets"].append(sheet)
    print(json.dumps(out, ensure_ascii=False))
    return 0


def parts(path):
    out = {"stored": {}, "content": {}, "text": {}}
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            data = z.read(info.filename)
            with open(path, "rb") as f:
                f.seek(info.header_offset + 26)
                name_len = int.from_bytes(f.read(2), "little")
                extra_len = int.from_bytes(f.read(2), "little")
                f.seek(info.header_offset + 30 + name_len + extra_len)
                stored = f.read(info.compress_size)
            out["stored"][info.filename] = hashlib.sha256(stored).hexdigest()
            out["content"][info.filename] = hashlib.sha256(data).hexdigest()
            if info.filename.endswith((".xml", ".rels")) and len(data) < 20000:
                out["text"][info.filename] = data.decode("utf-8")
    print(json.dumps(out, ensure_ascii=False))
    return 0


def soffice_csv(path, outdir):
    if not shutil.which("soffice"):
        return SKIP
    profile = tempfile.mkdtemp(prefix="tb-wb-lo-")
    try:
        # 44,34,76: comma, quote, UTF-8; the last token -1 writes every sheet to its own file.
        result = subprocess.run(
            ["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--norestore",
             "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1",
             "--outdir", outdir, path],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=180)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    produced = [f for f in os.listdir(outdir) if f.endswith(".csv")]
    if result.returncode != 0 or not produced:
        print(result.stdout.decode("utf-8", "replace"), file=sys.stderr)
        return 1
    return 0


def xlrd_dump(path, password=None):
    try:
        import xlrd
    except ImportError:
        return SKIP
    try:
        if password is not None:
            import io
            import msoffcrypto
            office = msoffcrypto.OfficeFile(open(path, "rb"))
            office.load_key(password=password)
            plain = io.BytesIO()
            office.decrypt(plain)
            book = xlrd.open_workbook(file_contents=plain.getvalue(), logfile=sys.stderr)
        else:
            book = xlrd.open_workbook(path, logfile=sys.stderr)
    except Exception as e:  # the reader refuses the file
        print(e, file=sys.stderr)
        return 1
    types = {xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number", xlrd.XL_CELL_DATE: "datetime",
             xlrd.XL_CELL_BOOLEAN: "boolean", xlrd.XL_CELL_ERROR: "error"}
    out = {"sheets": []}
    for sheet in book.sheets():
        cells = {}
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                if cell.ctype not in types:
                    continue
                value = cell.value
                if cell.ctype == xlrd.XL_CELL_BOOLEAN:
                    value = bool(value)
                elif cell.ctype == xlrd.XL_CELL_ERROR:
                    value = xlrd.error_text_from_code.get(value, "#N/A")
                cells[xlrd.cellname(r, c)] = {"type": types[cell.ctype], "value": value}
        out["sheets"].append({"name": sheet.name, "cells": cells})
    print(json.dumps(out, ensure_ascii=False))
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "openpyxl":
        return openpyxl_dump(argv[2])
    if len(argv) in (3, 4) and argv[1] == "xlrd":
        return xlrd_dump(argv[2], argv[3] if len(argv) == 4 else None)
    if len(argv) == 3 and argv[1] == "parts":
        return parts(argv[2])
    if len(argv) == 4 and argv[1] == "soffice-csv":
        return soffice_csv(argv[2], argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
