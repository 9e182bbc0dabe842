#!/usr/bin/python3
"""Makes Word templates with python-docx and reads documents back, for the
document engine's and the Word reports' tests.

  docx-tool.py make-template OUT [--placeholders N] [--header]
      A letter: placeholders in body paragraphs, in a table and a nested
      table, placeholder 2 split over three runs (bold / italic / red),
      placeholder 12 twice, a text 第51处待替换, placeholder 7 in the header.
      With --placeholders N: one paragraph per placeholder 1..N instead.
  docx-tool.py read FILE
      JSON: body paragraphs (text, runs with bold/italic/colour), table cell
      texts (nested tables too), header texts.
  docx-tool.py text FILE
      LibreOffice headless converts FILE to plain text, printed as it is.
  docx-tool.py to-doc FILE OUT
      LibreOffice headless saves FILE as a legacy Word document OUT.
"""
import json
import os
import subprocess
import sys
import tempfile


def make_template(out, count, header):
    import docx
    from docx.shared import RGBColor

    document = docx.Document()
    if count:
        for k in range(1, count + 1):
            document.add_paragraph("项目%d：第%d处待替换。" % (k, k))
        document.save(out)
        return
    document.add_paragraph("通知书")
    document.add_paragraph("姓名：第1处待替换，部门：第3处待替换。")
    p = document.add_paragraph("split:")
    r = p.add_run("第2处")
    r.bold = True
    r = p.add_run("待")
    r.italic = True
    r = p.add_run("替换")
    r.font.color.rgb = RGBColor(0xFF, 0x00, 0x00)
    p.add_run("。尾")
    document.add_paragraph("重复：第12处待替换 与 第12处待替换；保留：第51处待替换。")
    table = document.add_table(rows=2, cols=2)
    table.cell(0, 0).text = "工资"
    table.cell(0, 1).text = "第4处待替换"
    table.cell(1, 0).text = "外层"
    inner = table.cell(1, 1).add_table(rows=1, cols=1)
    inner.cell(0, 0).text = "内层第5处待替换"
    if header:
        document.sections[0].header.paragraphs[0].text = "页眉第7处待替换"
    document.save(out)


def cell_texts(table):
    out = []
    for row in table.rows:
        for cell in row.cells:
            out.append(cell.text)
            for inner in cell.tables:
                out.extend(cell_texts(inner))
    return out


def read(path):
    import docx

    document = docx.Document(path)
    paragraphs = []
    for p in document.paragraphs:
        runs = []
        for r in p.runs:
            color = None
            if r.font.color is not None and r.font.color.type is not None:
                color = str(r.font.color.rgb)
            runs.append({"text": r.text, "bold": r.bold, "italic": r.italic, "color": color})
        paragraphs.append({"text": p.text, "runs": runs})
    tables = []
    for t in document.tables:
        tables.extend(cell_texts(t))
    headers = [p.text for s in document.sections for p in s.header.paragraphs]
    print(json.dumps({"paragraphs": paragraphs, "cells": tables, "headers": headers},
                     ensure_ascii=False))


def text(path):
    with tempfile.TemporaryDirectory() as folder:
        # LibreOffice picks the filter by content; a ".doc" name holding a docx is fine.
        subprocess.run(["soffice", "-env:UserInstallation=file://" + folder + "/profile",
                        "--headless", "--norestore", "--convert-to", "txt:Text (encoded):UTF8",
                        "--outdir", folder, path], check=True, capture_output=True, timeout=300)
        name = os.path.splitext(os.path.basename(path))[0] + ".txt"
        with open(os.path.join(folder, name), encoding="utf-8-sig") as f:
            sys.stdout.write(f.read())


def to_doc(path, out):
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + folder + "/profile",
                        "--headless", "--norestore", "--convert-to", "doc:MS Word 97",
                        "--outdir", folder, path], check=True, capture_output=True, timeout=300)
        name = os.path.splitext(os.path.basename(path))[0] + ".doc"
        with open(os.path.join(folder, name), "rb") as f, open(out, "wb") as o:
            o.write(f.read())


def main():
    command = sys.argv[1]
    if command == "make-template":
        count = 0
        if "--placeholders" in sys.argv:
            count = int(sys.argv[sys.argv.index("--placeholders") + 1])
        make_template(sys.argv[2], count, "--header" in sys.argv)
    elif command == "read":
        read(sys.argv[2])
    elif command == "text":
        text(sys.argv[2])
    elif command == "to-doc":
        to_doc(sys.argv[2], sys.argv[3])
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
