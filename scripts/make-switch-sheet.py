#!/usr/bin/python3
"""Writes dist/报表模板/excel版本设置.xls, the shipped switch sheet.

Sheet 1 is the switch sheet (header row, values in column B). Sheets 2 to 4
hold the table overrides used when the database tables are created: C2 a
CREATE statement, C3 onwards statements that insert the first rows; they ship
empty. The content is an OOXML workbook kept under the .xls name the program
looks for.

Run with Debian's interpreter: /usr/bin/python3 scripts/make-switch-sheet.py
"""

import datetime
import io
import pathlib
import sys

from openpyxl import Workbook
from openpyxl.styles import Alignment, Font

ROOT = pathlib.Path(__file__).resolve().parent.parent
TARGET = ROOT / "dist" / "报表模板" / "excel版本设置.xls"

SWITCH_ROWS = [
    ("excel版本（填“office和wps”使用sys.xls，填其它内容如“仅office”使用sys2.xlsx）", "仅office"),
    ("登录页标题", "欢迎使用填表报表系统"),
    ("无权限提示", "您没有这项操作的权限，请联系管理员开通。"),
    ("软件名称（也是系统名称列表的第一项）", "填表报表系统"),
] + [(f"其它系统名称{n}（可留空）", None) for n in range(1, 10)]

OVERRIDE_SHEETS = [
    ("onemenu分类目录", 12),
    ("twomenu报表目录", 22),
    ("datatable数据表目录", 22),
]


def build() -> bytes:
    wb = Workbook()
    bold = Font(bold=True)

    switch = wb.active
    switch.title = "Sheet1"
    switch.append(["设置项目", "设置内容"])
    for label, value in SWITCH_ROWS:
        switch.append([label, value])
    for cell in switch[1]:
        cell.font = bold
    switch.column_dimensions["A"].width = 70
    switch.column_dimensions["B"].width = 40

    for title, last_row in OVERRIDE_SHEETS:
        sheet = wb.create_sheet(title)
        sheet.append(["行用途", "说明", "SQL语句"])
        for cell in sheet[1]:
            cell.font = bold
        sheet["A2"] = "建表语句"
        sheet["B2"] = "C2填写后代替程序内置的建表语句；留空使用内置语句"
        for row in range(3, last_row + 1):
            sheet.cell(row=row, column=1, value="初始数据语句")
        sheet["B3"] = f"C3至C{last_row}每格一条语句，自上而下执行；全部留空时写入程序内置的示例数据"
        sheet.column_dimensions["A"].width = 16
        sheet.column_dimensions["B"].width = 60
        sheet.column_dimensions["C"].width = 80
        for row in sheet.iter_rows(min_row=2, max_row=last_row):
            for cell in row:
                cell.alignment = Alignment(vertical="top")

    fixed = datetime.datetime(2026, 1, 1)
    wb.properties.creator = "tianbiao"
    wb.properties.created = fixed
    wb.properties.modified = fixed

    out = io.BytesIO()
    wb.save(out)
    return out.getvalue()


def main() -> int:
    TARGET.parent.mkdir(parents=True, exist_ok=True)
    TARGET.write_bytes(build())
    keep = TARGET.parent / ".keep"
    if keep.exists():
        keep.unlink()
    print(TARGET)
    return 0


if __name__ == "__main__":
    sys.exit(main())
