#!/usr/bin/python3
"""Writes the demo upload workbook dist/数据录入.xls.

    /usr/bin/python3 scripts/make-upload-workbook.py [target file]

OOXML content under the .xls name the demo directory rows give as 上传excel名.
Worksheet n feeds the demo data table tablen (上传工作表序号 n): row 1 holds
the table's captions as the demo rows name its columns, the rows below are
sample data a clerk would type. Where the demo directory asks for a date
column (设置日期格式的列 B: sheet column A of table1 and table3) the cells are
dates; months stay texts ("2026-01"), numbers are numbers, and texts in text
columns are texts. The file is generated, not edited by hand: change this
script and run it.
"""

import datetime
import os
import sys

from openpyxl import Workbook
from openpyxl.styles import Font, PatternFill

HEAD_FONT = Font(name="Noto Sans CJK SC", bold=True, color="1F3864")
HEAD_FILL = PatternFill("solid", fgColor="DDEBF7")
DATE_FORMAT = "yyyy/m/d"


def employees():
    names = ["孙丽", "周强", "吴敏", "郑洋", "冯静", "陈杰", "褚艳", "卫军"]
    departments = ["行政部", "财务部", "销售部", "生产部", "技术部"]
    educations = ["高中", "大专", "本科", "硕士"]
    rows = []
    for i, name in enumerate(names):
        hired = datetime.date(2026, 1, 5) + datetime.timedelta(days=i * 9)
        rows.append([hired, name, departments[i % 5], "女" if i % 2 else "男",
                     str(24 + i * 3), educations[i % 4], str(5200 + i * 350)])
    return ["入职日期", "姓名", "部门", "性别", "年龄", "学历", "工资"], rows, {1}


def cost_volume_profit():
    rows = []
    for month in range(1, 7):
        rows.append(["2026-%02d" % month, 8600 + month * 320, 46.5, 128000, 27.8 + month * 0.1])
    return ["月份", "销量", "单价", "固定成本", "单位变动成本"], rows, set()


def financial_statements():
    rows = []
    for month in range(1, 7):
        end = datetime.date(2026, month + 1, 1) - datetime.timedelta(days=1)
        revenue = 1850000.0 + month * 21000
        cost = round(revenue * 0.6, 2)
        expenses = 186000.0 + month * 1500
        profit = round((revenue - cost - expenses) * 0.75, 2)
        equity = 7450000.0 + month * 50000
        liabilities = 3620000.0 + month * 30000
        rows.append([end, revenue, cost, expenses, profit, equity + liabilities, liabilities, equity])
    captions = ["日期", "营业收入", "营业成本", "期间费用", "净利润", "资产总额", "负债总额", "所有者权益"]
    return captions, rows, {1}


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "dist", "数据录入.xls")
    book = Workbook()
    book.remove(book.active)
    for title, make in (("人力资源", employees), ("量本利", cost_volume_profit),
                        ("杜邦财务", financial_statements)):
        captions, rows, date_columns = make()
        sheet = book.create_sheet(title)
        sheet.append(captions)
        for cell in sheet[1]:
            cell.font = HEAD_FONT
            cell.fill = HEAD_FILL
        for row in rows:
            sheet.append(row)
        for column in date_columns:
            for (cell,) in sheet.iter_rows(min_row=2, min_col=column, max_col=column):
                cell.number_format = DATE_FORMAT
        for index, caption in enumerate(captions, start=1):
            sheet.column_dimensions[sheet.cell(1, index).column_letter].width = max(10, len(caption) * 2 + 4)
        sheet.freeze_panes = "A2"
    book.save(target)


if __name__ == "__main__":
    main()
