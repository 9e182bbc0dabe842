#!/usr/bin/python3
"""Writes an upload workbook with openpyxl, as a clerk's spreadsheet would.

usage: write-upload-workbook.py SPEC.json OUT.xlsx

SPEC is a list of sheets: {"title": str, "rows": [[cell, ...], ...]}; a cell
is null (empty), a number, a string (a text cell, typed exactly) or
{"date": "yyyy-mm-dd"} (a date cell shown as yyyy/m/d).
"""
import datetime
import json
import sys

import openpyxl


def main():
    spec_path, out_path = sys.argv[1], sys.argv[2]
    with open(spec_path, encoding="utf-8") as f:
        sheets = json.load(f)
    book = openpyxl.Workbook()
    book.remove(book.active)
    for sheet in sheets:
        ws = book.create_sheet(sheet["title"])
        for r, row in enumerate(sheet["rows"], start=1):
            for c, value in enumerate(row, start=1):
                if value is None:
                    continue
                cell = ws.cell(row=r, column=c)
                if isinstance(value, dict):
                    cell.value = datetime.date.fromisoformat(value["date"])
                    cell.number_format = "yyyy/m/d"
                else:
                    cell.value = value
                    if isinstance(value, str):
                        cell.data_type = "s"
    book.save(out_path)


if __name__ == "__main__":
    main()
