#!/usr/bin/python3
"""Checks the three demo reports as LibreOffice sees them.

    check-demo-reports.py HR.xlsx CVP.xlsx DUPONT.xlsx

The files are the workbooks the program built from the demo database
(人力资源, 量本利, 杜邦 in this order). LibreOffice headless recalculates them
(converted to xlsx, then read with openpyxl) and renders them to PDF
(pdftotext). Checks: worksheet 3 holds the data with numbers as numbers and
dates formatted yyyy/m/d; the dashboard's formulas give the values computed
here from worksheet 3; the charts appear in the PDF with their titles; large
numbers sit in rows tall enough for them and value axes of amounts start at 0.
Prints what failed and exits 1, or exits 0. With TIANBIAO_KEEP_OUTPUT=DIR the
recalculated workbooks and the PDFs are kept in DIR.
"""

import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

from openpyxl import load_workbook

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)


def close(a, b, tolerance=1e-6):
    return a is not None and b is not None and abs(a - b) <= tolerance * max(1.0, abs(b))


def soffice(arguments, work):
    profile = "file://" + os.path.join(work, "profile")
    subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--norestore"]
                   + arguments, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=300)


def numeric_text(value):
    try:
        float(value.strip())
        return True
    except ValueError:
        return False


def data_rows(sheet):
    rows = []
    for row in sheet.iter_rows(min_row=2, values_only=True):
        if row[0] is None:
            break
        rows.append(row)
    return rows


def check_data_sheet(label, original, date_column):
    sheet = original.worksheets[2]
    rows = data_rows(sheet)
    check(len(rows) > 0, f"{label}: worksheet 3 holds no data")
    for row_index, row in enumerate(rows, start=2):
        for column_index, value in enumerate(row, start=1):
            cell = sheet.cell(row=row_index, column=column_index)
            if column_index == date_column:
                check(isinstance(value, datetime.datetime),
                      f"{label}: {cell.coordinate} is not a date: {value!r}")
                check(cell.number_format.startswith("yyyy/m/d"),
                      f"{label}: {cell.coordinate} has the format {cell.number_format}")
            elif isinstance(value, str):
                check(not numeric_text(value),
                      f"{label}: {cell.coordinate} keeps a number as text: {value!r}")
    return rows


def check_layout(label, path, zero_based_axes):
    """The dashboard as a reader sees it: each large number in a row tall enough
    for it (no overlap with the caption above), and the value axes that count
    or sum non-negative amounts starting at 0."""
    board = load_workbook(path).worksheets[0]
    for row in board.iter_rows():
        for cell in row:
            size = cell.font.sz if cell.font is not None and cell.font.sz else 11
            if cell.value is None or size < 14:
                continue
            height = board.row_dimensions[cell.row].height
            check(height is not None and height >= size * 1.5,
                  f"{label}: {cell.coordinate} ({size} pt) in a row of {height} pt")
    with zipfile.ZipFile(path) as package:
        charts = [package.read(name).decode("utf-8") for name in package.namelist()
                  if re.fullmatch(r"xl/charts/chart\d+\.xml", name)]
    from_zero = 0
    for xml in charts:
        for axis in re.findall(r"<(?:c:)?valAx>.*?</(?:c:)?valAx>", xml, re.S):
            if re.search(r"<(?:c:)?min val=\"0(?:\.0)?\"", axis):
                from_zero += 1
    check(from_zero >= zero_based_axes,
          f"{label}: {from_zero} value axes start at 0, expected {zero_based_axes}")


def main():
    hr_file, cvp_file, dupont_file = sys.argv[1:4]
    # Bar charts of counts and salaries; the break-even chart's two axes; the
    # DuPont factors.
    for label, path, axes in (("人力资源", hr_file, 2), ("量本利", cvp_file, 2),
                              ("杜邦", dupont_file, 1)):
        check_layout(label, path, axes)
    work = tempfile.mkdtemp(prefix="tb-demo-check-")
    try:
        copies = []
        for index, source in enumerate((hr_file, cvp_file, dupont_file)):
            target = os.path.join(work, f"report{index}.xlsx")
            shutil.copy(source, target)
            copies.append(target)
        out = os.path.join(work, "out")
        soffice(["--convert-to", "xlsx", "--outdir", out] + copies, work)
        soffice(["--convert-to", "pdf", "--outdir", out] + copies, work)

        texts = []
        for index in range(3):
            pdf = os.path.join(out, f"report{index}.pdf")
            check(os.path.exists(pdf), f"report {index}: no PDF")
            text = subprocess.run(["pdftotext", "-layout", pdf, "-"], check=True, capture_output=True,
                                  text=True).stdout if os.path.exists(pdf) else ""
            texts.append("".join(text.split()))  # the PDF spaces Latin runs inside CJK titles
        calculated = [load_workbook(os.path.join(out, f"report{i}.xlsx"), data_only=True)
                      for i in range(3)]
        originals = [load_workbook(path) for path in (hr_file, cvp_file, dupont_file)]

        # 人力资源: head counts by department and education.
        rows = check_data_sheet("人力资源", originals[0], 2)
        board = calculated[0].worksheets[0]
        check(board["A4"].value == len(rows), f"人力资源: 员工总数 {board['A4'].value} != {len(rows)}")
        by_department = {}
        for row in rows:
            by_department[row[3]] = by_department.get(row[3], 0) + 1
        for r in range(8, 13):
            name = board.cell(row=r, column=1).value
            check(board.cell(row=r, column=2).value == by_department.get(name, 0),
                  f"人力资源: {name} 人数 {board.cell(row=r, column=2).value}")
        education_total = sum(board.cell(row=r, column=6).value or 0 for r in range(8, 12))
        check(education_total == len(rows), f"人力资源: 学历人数合计 {education_total}")
        check(close(board["E4"].value, sum(r[7] for r in rows) / len(rows)), "人力资源: 平均工资")
        for title in ("各部门人数", "学历构成", "各部门平均工资"):
            check(title in texts[0], f"人力资源: chart {title} missing in the PDF")

        # 量本利: break-even volume and monthly profit.
        rows = check_data_sheet("量本利", originals[1], None)
        board = calculated[1].worksheets[0]
        price = sum(r[3] for r in rows) / len(rows)
        variable = sum(r[5] for r in rows) / len(rows)
        fixed = sum(r[4] for r in rows) / len(rows)
        check(close(board["E4"].value, fixed / (price - variable)),
              f"量本利: 保本销量 {board['E4'].value}")
        first = rows[0]
        check(close(board["I8"].value, first[2] * (first[3] - first[5]) - first[4]),
              f"量本利: 利润 {board['I8'].value}")
        # At twice the (rounded) break-even volume the profit is about one month's fixed cost.
        check(close(board["B18"].value - board["C18"].value, fixed, 0.01), "量本利: 两倍保本销量处的利润")
        for title in ("量本利图", "各月利润"):
            check(title in texts[1], f"量本利: chart {title} missing in the PDF")

        # 杜邦: ROE = margin × turnover × leverage over the newest twelve months.
        rows = check_data_sheet("杜邦", originals[2], 2)
        board = calculated[2].worksheets[0]
        recent = rows[:12]
        revenue = sum(r[2] for r in recent)
        profit = sum(r[5] for r in recent)
        assets = sum(r[6] for r in recent) / len(recent)
        equity = sum(r[8] for r in recent) / len(recent)
        check(close(board["E4"].value, profit / equity), f"杜邦: ROE {board['E4'].value}")
        check(close(board["D11"].value, profit / revenue), "杜邦: 销售净利率")
        check(close(board["F11"].value, revenue / assets), "杜邦: 总资产周转率")
        check(close(board["F8"].value, assets / equity), "杜邦: 权益乘数")
        check(close(board["B15"].value, rows[0][5] / rows[0][8]), "杜邦: 最新月份ROE")
        for title in ("月度ROE走势", "ROE分解（近12个月）"):
            check(title in texts[2], f"杜邦: chart {title} missing in the PDF")
    finally:
        keep = os.environ.get("TIANBIAO_KEEP_OUTPUT")
        if keep:
            shutil.copytree(os.path.join(work, "out"), keep, dirs_exist_ok=True)
        shutil.rmtree(work, ignore_errors=True)

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
