#!/usr/bin/python3
"""Writes the template of the demo script report 部门人数查询统计.

    /usr/bin/python3 scripts/make-script-report-template.py [target folder]

The report has a query panel (部门, "年 份"); its report code counts the
employees of table1 and leaves the figures in reportcode, and the program
writes them into worksheet 1 ("统计") of this template:

    B3 部门          B4 截至年份      B5 人数
    B6 平均工资      B7 平均年龄
    B10..B13 人数 by 学历 (高中, 大专, 本科, 硕士), B14..B15 by 性别 (男, 女)
    A19.., B19.. one row per department: name and head count

The labels, the layout and a chart over the department rows are in the
template; every figure comes from the code. The file is generated, not edited
by hand: change this script and run it.
"""

import os
import sys

from openpyxl import Workbook
from openpyxl.chart import BarChart, Reference
from openpyxl.chart.label import DataLabelList
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side

TITLE_FONT = Font(name="Noto Sans CJK SC", size=16, bold=True, color="FFFFFF")
HEAD_FONT = Font(name="Noto Sans CJK SC", size=11, bold=True, color="1F3864")
VALUE_FONT = Font(name="Noto Sans CJK SC", size=12, bold=True, color="C00000")
TITLE_FILL = PatternFill("solid", fgColor="1F3864")
HEAD_FILL = PatternFill("solid", fgColor="D9E1F2")
VALUE_FILL = PatternFill("solid", fgColor="FFF2CC")
THIN = Side(style="thin", color="8EA9DB")
BOX = Border(left=THIN, right=THIN, top=THIN, bottom=THIN)

NAME = "部门人数查询统计.xltx"


def label(sheet, row, text, column=1):
    cell = sheet.cell(row=row, column=column, value=text)
    cell.font = HEAD_FONT
    cell.fill = HEAD_FILL
    cell.border = BOX


def value_cell(sheet, row, number_format="General", column=2):
    cell = sheet.cell(row=row, column=column)
    cell.font = VALUE_FONT
    cell.fill = VALUE_FILL
    cell.border = BOX
    cell.number_format = number_format
    cell.alignment = Alignment(horizontal="center")


def department_headcount():
    book = Workbook()
    sheet = book.active
    sheet.title = "统计"
    sheet.column_dimensions["A"].width = 16
    sheet.column_dimensions["B"].width = 14
    for column in "CDEFGH":
        sheet.column_dimensions[column].width = 11

    sheet.merge_cells("A1:H1")
    cell = sheet["A1"]
    cell.value = "部门人数查询统计"
    cell.font = TITLE_FONT
    cell.fill = TITLE_FILL
    cell.alignment = Alignment(horizontal="center", vertical="center")
    sheet.row_dimensions[1].height = 30

    for row, text, number_format in (
        (3, "部门", "@"),
        (4, "截至年份", "0"),
        (5, "人数", "0"),
        (6, "平均工资", "#,##0"),
        (7, "平均年龄", "0.0"),
    ):
        label(sheet, row, text)
        value_cell(sheet, row, number_format)

    label(sheet, 9, "学历 / 性别")
    label(sheet, 9, "人数", column=2)
    for offset, text in enumerate(("高中", "大专", "本科", "硕士", "男", "女")):
        row = 10 + offset
        cell = sheet.cell(row=row, column=1, value=text)
        cell.border = BOX
        value_cell(sheet, row, "0")

    sheet["A17"] = "各部门人数（截至所选年份年底，不限部门）"
    sheet["A17"].font = HEAD_FONT
    label(sheet, 18, "部门")
    label(sheet, 18, "人数", column=2)
    for row in range(19, 24):
        sheet.cell(row=row, column=1).border = BOX
        value_cell(sheet, row, "0")

    chart = BarChart()
    chart.type = "col"
    chart.title = "各部门人数"
    chart.y_axis.title = "人数"
    # Counts start at 0, so that 5 against 6 looks like 5 against 6.
    chart.y_axis.scaling.min = 0
    chart.add_data(Reference(sheet, min_col=2, min_row=18, max_row=23), titles_from_data=True)
    chart.set_categories(Reference(sheet, min_col=1, min_row=19, max_row=23))
    # Values alone: a viewer that defaults the other parts on shows them otherwise.
    chart.dataLabels = DataLabelList()
    chart.dataLabels.showVal = True
    for part in ("showSerName", "showCatName", "showLegendKey", "showPercent"):
        setattr(chart.dataLabels, part, False)
    chart.legend = None
    chart.width, chart.height = 12, 7
    sheet.add_chart(chart, "D3")

    # Landscape, one page wide.
    sheet.page_setup.orientation = "landscape"
    sheet.page_setup.fitToWidth = 1
    sheet.page_setup.fitToHeight = 0
    sheet.sheet_properties.pageSetUpPr.fitToPage = True
    book.template = True
    return book


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "dist", "报表模板")
    os.makedirs(target, exist_ok=True)
    path = os.path.join(target, NAME)
    department_headcount().save(path)
    print(path)


if __name__ == "__main__":
    main()
