#!/usr/bin/python3
"""Reads a marked copy of an upload workbook with openpyxl.

usage: read-marked-copy.py FILE

Prints JSON: "sheets" (names), "values" (every cell of the first sheet holding a
value: its value, dates as ISO text) and "marks" (every cell of the first sheet
with a solid fill or a comment: fill colour RRGGBB, comment text, author).
"""
import datetime
import json
import sys

import openpyxl


def main():
    book = openpyxl.load_workbook(sys.argv[1])
    sheet = book.worksheets[0]
    out = {"sheets": book.sheetnames, "values": {}, "marks": {}}
    for row in sheet.iter_rows():
        for cell in row:
            value = cell.value
            if isinstance(value, (datetime.datetime, datetime.date)):
                value = value.isoformat()
            if value is not None:
                out["values"][cell.coordinate] = value
            fill = None
            if cell.fill is not None and cell.fill.fill_type == "solid":
                fill = str(cell.fill.fgColor.rgb)[-6:].upper()
            if fill or cell.comment:
                out["marks"][cell.coordinate] = {
                    "fill": fill,
                    "comment": cell.comment.text if cell.comment else None,
                    "author": cell.comment.author if cell.comment else None,
                }
    print(json.dumps(out, ensure_ascii=False))


if __name__ == "__main__":
    main()
