#!/usr/bin/python3
"""Writes the backup templates of dist/报表模板/.

    /usr/bin/python3 scripts/make-backup-templates.py [target folder]

备份.xlt and 备份.xltx are the same OOXML template (xltx content; the .xlt name
is what the backup's first template choice opens). Worksheet i receives data
table i of the directory: its rows from A2, its column names in row 1, and the
worksheet takes the table's caption. A backup of more tables than the
template holds gets worksheets added, so the count here only sets how many
tabs an empty template shows. The files are generated, not edited by hand:
change this script and run it.
"""

import os
import sys

from openpyxl import Workbook
from openpyxl.styles import Font

SHEETS = 10


def backup_template():
    book = Workbook()
    first = book.active
    first.title = "Sheet1"
    for n in range(2, SHEETS + 1):
        book.create_sheet(f"Sheet{n}")
    for sheet in book.worksheets:
        sheet.freeze_panes = "A2"
        for column in "ABCDEFGHIJ":
            sheet.column_dimensions[column].width = 14
        sheet.row_dimensions[1].font = Font(bold=True)
    book.template = True
    book.active = 0
    return book


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "dist", "报表模板")
    os.makedirs(target, exist_ok=True)
    for name in ("备份.xlt", "备份.xltx"):
        backup_template().save(os.path.join(target, name))


if __name__ == "__main__":
    main()
