#!/usr/bin/python3
"""Writes the demo report templates of dist/报表模板/.

    /usr/bin/python3 scripts/make-report-templates.py [target folder]

Each demo template is an OOXML template (xltx content) kept under the .xlt
name the seed reports use. Worksheet 3 ("数据") receives the report's rows:
its row 1 holds the headings of the demo table's 查询字段 (序号 first), and the
rows land from A2. Worksheet 1 ("看板") holds formulas over worksheet 3 and
the charts; worksheet 2 ("代码") is free for the report code.

Also writes 新报表模板.xltx, the template a new report directory row names.
The files are generated, not edited by hand: change this script and run it.
"""

import os
import sys

from openpyxl import Workbook
from openpyxl.chart import BarChart, LineChart, PieChart, Reference, ScatterChart, Series
from openpyxl.chart.label import DataLabelList
from openpyxl.chart.series import SeriesLabel
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.utils import get_column_letter

DATA = "数据"
ROWS = 1001  # formulas cover data rows 2..1001 (the row limits a report uses)

TITLE_FONT = Font(name="Noto Sans CJK SC", size=18, bold=True, color="FFFFFF")
HEAD_FONT = Font(name="Noto Sans CJK SC", size=11, bold=True, color="1F3864")
KPI_FONT = Font(name="Noto Sans CJK SC", size=16, bold=True, color="C00000")
TITLE_FILL = PatternFill("solid", fgColor="1F3864")
HEAD_FILL = PatternFill("solid", fgColor="D9E1F2")
KPI_FILL = PatternFill("solid", fgColor="FFF2CC")
THIN = Side(style="thin", color="8EA9DB")
BOX = Border(left=THIN, right=THIN, top=THIN, bottom=THIN)


def data(column, first=2, last=ROWS):
    """An absolute reference to a column range of the data sheet."""
    return f"'{DATA}'!${column}${first}:${column}${last}"


def new_book(headings, widths=None):
    book = Workbook()
    board = book.active
    board.title = "看板"
    code = book.create_sheet("代码")
    code["A1"] = "本工作表留给报表代码使用。"
    sheet = book.create_sheet(DATA)
    for column, heading in enumerate(headings, start=1):
        cell = sheet.cell(row=1, column=column, value=heading)
        cell.font = HEAD_FONT
        cell.fill = HEAD_FILL
        cell.border = BOX
        sheet.column_dimensions[get_column_letter(column)].width = (widths or {}).get(column, 12)
    sheet.freeze_panes = "A2"
    # The dashboard prints on one landscape page.
    board.page_setup.orientation = "landscape"
    board.page_setup.fitToWidth = 1
    board.page_setup.fitToHeight = 1
    board.sheet_properties.pageSetUpPr.fitToPage = True
    book.template = True
    book.active = 0
    return book, board


def title(board, text, last_column):
    board.merge_cells(start_row=1, start_column=1, end_row=1, end_column=last_column)
    cell = board.cell(row=1, column=1, value=text)
    cell.font = TITLE_FONT
    cell.fill = TITLE_FILL
    cell.alignment = Alignment(horizontal="center", vertical="center")
    board.row_dimensions[1].height = 36


def heading_row(board, row, texts, column=1):
    for offset, text in enumerate(texts):
        cell = board.cell(row=row, column=column + offset, value=text)
        cell.font = HEAD_FONT
        cell.fill = HEAD_FILL
        cell.border = BOX
        cell.alignment = Alignment(horizontal="center")


def kpi(board, row, column, caption, formula, number_format):
    board.cell(row=row, column=column, value=caption).font = HEAD_FONT
    cell = board.cell(row=row + 1, column=column, value=formula)
    cell.font = KPI_FONT
    cell.fill = KPI_FILL
    cell.border = BOX
    cell.number_format = number_format
    cell.alignment = Alignment(horizontal="center", vertical="center")
    # Rows tall enough for the caption and the large number under it.
    board.row_dimensions[row].height = max(board.row_dimensions[row].height or 0, 18)
    board.row_dimensions[row + 1].height = max(board.row_dimensions[row + 1].height or 0, 30)


def boxed(board, first_row, last_row, first_column, last_column, number_format=None):
    for row in range(first_row, last_row + 1):
        for column in range(first_column, last_column + 1):
            cell = board.cell(row=row, column=column)
            cell.border = BOX
            if number_format and column > first_column:
                cell.number_format = number_format


def human_resources():
    headings = ["序号", "入职日期", "姓名", "部门", "性别", "年龄", "学历", "工资"]
    book, board = new_book(headings, {2: 12, 3: 10})
    title(board, "人力资源统计分析可视化大屏", 8)
    for column, width in zip("ABCDEFGH", (14, 12, 14, 12, 14, 12, 12, 12)):
        board.column_dimensions[column].width = width

    kpi(board, 3, 1, "员工总数", f"=COUNTA({data('C')})", "0")
    kpi(board, 3, 3, "平均年龄", f"=IFERROR(AVERAGE({data('F')}),0)", "0.0")
    kpi(board, 3, 5, "平均工资", f"=IFERROR(AVERAGE({data('H')}),0)", "#,##0")
    kpi(board, 3, 7, "女员工占比", f"=IFERROR(COUNTIF({data('E')},\"女\")/COUNTA({data('C')}),0)", "0.0%")

    departments = ["行政部", "财务部", "销售部", "生产部", "技术部"]
    heading_row(board, 7, ["部门", "人数", "平均工资"])
    for offset, name in enumerate(departments):
        row = 8 + offset
        board.cell(row=row, column=1, value=name)
        board.cell(row=row, column=2, value=f"=COUNTIF({data('D')},A{row})")
        board.cell(row=row, column=3, value=f"=IFERROR(AVERAGEIF({data('D')},A{row},{data('H')}),0)")
    boxed(board, 8, 12, 1, 3)
    for row in range(8, 13):
        board.cell(row=row, column=3).number_format = "#,##0"

    educations = ["高中", "大专", "本科", "硕士"]
    heading_row(board, 7, ["学历", "人数"], column=5)
    for offset, name in enumerate(educations):
        row = 8 + offset
        board.cell(row=row, column=5, value=name)
        board.cell(row=row, column=6, value=f"=COUNTIF({data('G')},E{row})")
    boxed(board, 8, 11, 5, 6)

    by_department = BarChart()
    by_department.type = "col"
    by_department.title = "各部门人数"
    by_department.y_axis.title = "人数"
    by_department.add_data(Reference(board, min_col=2, min_row=7, max_row=12), titles_from_data=True)
    by_department.set_categories(Reference(board, min_col=1, min_row=8, max_row=12))
    by_department.dataLabels = value_labels()
    by_department.legend = None
    by_department.y_axis.scaling.min = 0
    by_department.width, by_department.height = 12, 7
    board.add_chart(by_department, "A15")

    by_education = PieChart()
    by_education.title = "学历构成"
    by_education.add_data(Reference(board, min_col=6, min_row=7, max_row=11), titles_from_data=True)
    by_education.set_categories(Reference(board, min_col=5, min_row=8, max_row=11))
    by_education.dataLabels = value_labels()
    by_education.width, by_education.height = 10, 7
    board.add_chart(by_education, "E15")

    salary = BarChart()
    salary.type = "bar"
    salary.title = "各部门平均工资"
    salary.add_data(Reference(board, min_col=3, min_row=7, max_row=12), titles_from_data=True)
    salary.set_categories(Reference(board, min_col=1, min_row=8, max_row=12))
    salary.legend = None
    # Salaries from 0: bars of 8,000 and 9,000 must not look like 1 against 3.
    salary.y_axis.scaling.min = 0
    salary.width, salary.height = 12, 7
    board.add_chart(salary, "A30")
    return book


def cost_volume_profit():
    headings = ["序号", "月份", "销量", "单价", "固定成本", "单位变动成本"]
    book, board = new_book(headings, {6: 14})
    title(board, "量本利分析可视化看板", 9)
    for column, width in zip("ABCDEFGHI", (14, 12, 12, 12, 14, 12, 12, 12, 12)):
        board.column_dimensions[column].width = width

    # Averages over the fetched months; the break-even point of one month.
    kpi(board, 3, 1, "平均单价", f"=IFERROR(AVERAGE({data('D')}),0)", "0.00")
    kpi(board, 3, 2, "单位变动成本", f"=IFERROR(AVERAGE({data('F')}),0)", "0.00")
    kpi(board, 3, 3, "月固定成本", f"=IFERROR(AVERAGE({data('E')}),0)", "#,##0")
    kpi(board, 3, 4, "单位边际贡献", "=A4-B4", "0.00")
    kpi(board, 3, 5, "保本销量", "=IFERROR(C4/D4,0)", "#,##0")
    kpi(board, 3, 6, "保本销售额", "=E4*A4", "#,##0")
    kpi(board, 3, 7, "月均销量", f"=IFERROR(AVERAGE({data('C')}),0)", "#,##0")
    kpi(board, 3, 8, "安全边际率", "=IFERROR((G4-E4)/G4,0)", "0.0%")

    # Cost-volume-profit lines over volumes from 0 to twice the break-even volume.
    heading_row(board, 7, ["销量", "销售收入", "总成本", "固定成本", "利润"])
    for k in range(11):
        row = 8 + k
        board.cell(row=row, column=1, value=f"=ROUND($E$4*{k}/5,0)").number_format = "#,##0"
        board.cell(row=row, column=2, value=f"=A{row}*$A$4")
        board.cell(row=row, column=3, value=f"=$C$4+A{row}*$B$4")
        board.cell(row=row, column=4, value="=$C$4")
        board.cell(row=row, column=5, value=f"=B{row}-C{row}")
    boxed(board, 8, 18, 1, 5, "#,##0")

    # Profit of each fetched month (rows 2..13 of the data sheet: newest first).
    heading_row(board, 7, ["月份", "销量", "利润"], column=7)
    for k in range(12):
        row = 8 + k
        source = 2 + k
        board.cell(row=row, column=7, value=f"=IF('{DATA}'!B{source}=\"\",\"\",'{DATA}'!B{source})")
        board.cell(row=row, column=8, value=f"=IF('{DATA}'!C{source}=\"\",0,'{DATA}'!C{source})")
        board.cell(row=row, column=9,
                   value=f"=IF('{DATA}'!C{source}=\"\",0,'{DATA}'!C{source}*('{DATA}'!D{source}"
                         f"-'{DATA}'!F{source})-'{DATA}'!E{source})")
    boxed(board, 8, 19, 7, 9, "#,##0")

    lines = ScatterChart()
    lines.title = "量本利图（保本点）"
    lines.style = 13
    lines.x_axis.title = "销量"
    lines.y_axis.title = "金额"
    volumes = Reference(board, min_col=1, min_row=8, max_row=18)
    for column in (2, 3, 4):
        series = Series(Reference(board, min_col=column, min_row=7, max_row=18), volumes,
                        title_from_data=True)
        series.marker.symbol = "none"
        series.smooth = False
        lines.series.append(series)
    lines.x_axis.scaling.min = 0
    lines.y_axis.scaling.min = 0
    lines.width, lines.height = 14, 8
    board.add_chart(lines, "A21")

    profit = BarChart()
    profit.type = "col"
    profit.title = "各月利润"
    profit.add_data(Reference(board, min_col=9, min_row=7, max_row=19), titles_from_data=True)
    profit.set_categories(Reference(board, min_col=7, min_row=8, max_row=19))
    profit.legend = None
    profit.x_axis.scaling.orientation = "maxMin"  # the data are newest first; time runs left to right
    profit.width, profit.height = 12, 8
    board.add_chart(profit, "G21")
    return book


def dupont():
    headings = ["序号", "日期", "营业收入", "营业成本", "期间费用", "净利润", "资产总额", "负债总额", "所有者权益"]
    book, board = new_book(headings, {2: 12, 3: 14, 4: 14, 5: 14, 6: 14, 7: 14, 8: 14, 9: 14})
    title(board, "杜邦财务分析大屏电子看板", 9)
    for column in "ABCDEFGHI":
        board.column_dimensions[column].width = 14

    # The newest twelve months (data rows 2..13): flows summed, stocks averaged.
    recent = lambda column: f"'{DATA}'!{column}2:{column}13"  # noqa: E731
    heading_row(board, 3, ["近12个月", "金额"])
    figures = [
        ("营业收入", f"=SUM({recent('C')})"),
        ("营业成本", f"=SUM({recent('D')})"),
        ("期间费用", f"=SUM({recent('E')})"),
        ("净利润", f"=SUM({recent('F')})"),
        ("平均资产总额", f"=IFERROR(AVERAGE({recent('G')}),0)"),
        ("平均负债总额", f"=IFERROR(AVERAGE({recent('H')}),0)"),
        ("平均所有者权益", f"=IFERROR(AVERAGE({recent('I')}),0)"),
    ]
    for offset, (caption, formula) in enumerate(figures):
        board.cell(row=4 + offset, column=1, value=caption)
        board.cell(row=4 + offset, column=2, value=formula)
        # Some of these rows are as tall as the ratio boxes beside them.
        for column in (1, 2):
            board.cell(row=4 + offset, column=column).alignment = Alignment(vertical="center")
    boxed(board, 4, 10, 1, 2, "#,##0")

    # The DuPont tree: ROE = 销售净利率 × 总资产周转率 × 权益乘数.
    tree = [
        (3, 5, "净资产收益率 ROE", "=IFERROR(D8*F8,0)", "0.00%"),
        (7, 4, "总资产净利率", "=IFERROR(D11*F11,0)", "0.00%"),
        (7, 6, "权益乘数", "=IFERROR(B8/B10,0)", "0.00"),
        (10, 4, "销售净利率", "=IFERROR(B7/B4,0)", "0.00%"),
        (10, 6, "总资产周转率", "=IFERROR(B4/B8,0)", "0.000"),
    ]
    for row, column, caption, formula, number_format in tree:
        kpi(board, row, column, caption, formula, number_format)
    board["E4"].font = Font(name="Noto Sans CJK SC", size=20, bold=True, color="C00000")
    board.row_dimensions[4].height = 36

    # Monthly ratios, newest first.
    heading_row(board, 14, ["日期", "ROE", "销售净利率", "总资产周转率", "权益乘数"])
    for k in range(24):
        row = 15 + k
        source = 2 + k
        board.cell(row=row, column=1, value=f"=IF('{DATA}'!B{source}=\"\",\"\",'{DATA}'!B{source})")
        board.cell(row=row, column=1).number_format = "yyyy/m/d"
        board.cell(row=row, column=2, value=f"=IFERROR('{DATA}'!F{source}/'{DATA}'!I{source},0)")
        board.cell(row=row, column=3, value=f"=IFERROR('{DATA}'!F{source}/'{DATA}'!C{source},0)")
        board.cell(row=row, column=4, value=f"=IFERROR('{DATA}'!C{source}/'{DATA}'!G{source},0)")
        board.cell(row=row, column=5, value=f"=IFERROR('{DATA}'!G{source}/'{DATA}'!I{source},0)")
    boxed(board, 15, 38, 1, 5)
    for row in range(15, 39):
        board.cell(row=row, column=2).number_format = "0.00%"
        board.cell(row=row, column=3).number_format = "0.00%"
        board.cell(row=row, column=4).number_format = "0.000"
        board.cell(row=row, column=5).number_format = "0.00"

    trend = LineChart()
    trend.title = "月度ROE走势"
    trend.add_data(Reference(board, min_col=2, min_row=14, max_row=38), titles_from_data=True)
    trend.set_categories(Reference(board, min_col=1, min_row=15, max_row=38))
    trend.y_axis.number_format = "0.0%"
    trend.x_axis.number_format = "yyyy/m"
    trend.x_axis.scaling.orientation = "maxMin"
    trend.width, trend.height = 14, 7
    board.add_chart(trend, "G14")

    factors = BarChart()
    factors.type = "col"
    factors.title = "ROE分解（近12个月）"
    factors.add_data(Reference(board, min_col=4, min_row=11, max_row=11), titles_from_data=False)
    factors.add_data(Reference(board, min_col=6, min_row=11, max_row=11), titles_from_data=False)
    factors.add_data(Reference(board, min_col=6, min_row=8, max_row=8), titles_from_data=False)
    for series, name in zip(factors.series, ("销售净利率", "总资产周转率", "权益乘数")):
        series.tx = SeriesLabel(v=name)
    factors.dataLabels = value_labels()
    factors.y_axis.scaling.min = 0
    factors.width, factors.height = 14, 7
    board.add_chart(factors, "G29")
    return book


def value_labels():
    """Data labels that show the value alone."""
    labels = DataLabelList()
    labels.showVal = True
    labels.showSerName = False
    labels.showCatName = False
    labels.showLegendKey = False
    labels.showPercent = False
    return labels


def blank_report():
    book, board = new_book(["序号"])
    title(board, "新报表", 6)
    board["A3"] = "在“数据”工作表第1行填写查询字段对应的列标题，在本工作表中用公式和图表引用它们。"
    return book


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "dist", "报表模板")
    os.makedirs(target, exist_ok=True)
    books = {
        "人力资源统计分析可视化大屏.xlt": human_resources(),
        "量本利分析可视化看板.xlt": cost_volume_profit(),
        "杜邦财务分析大屏电子看板.xlt": dupont(),
        "新报表模板.xltx": blank_report(),
    }
    for name, book in books.items():
        path = os.path.join(target, name)
        book.save(path)
        print(path)


if __name__ == "__main__":
    main()
