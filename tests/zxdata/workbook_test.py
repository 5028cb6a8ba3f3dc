#!/usr/bin/python3
"""zxdata sheet --format xlsx, read back by openpyxl and from the workbook's own XML.

usage: workbook_test.py ZXDATA WORKDIR

The first sheet must be `zxdata sheet --format json` cell for cell (value and type); the second
sheet and its chart are checked against figures worked out by hand (workbook_cases.py).
"""

import json
import math
import os
import posixpath
import shutil
import sys
import unittest
import zipfile
import xml.etree.ElementTree as ET

import openpyxl
from openpyxl.utils import get_column_letter, range_boundaries

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from workbook_cases import CASES, build_folder, data_set, zxdata  # noqa: E402

EXE, WORK = None, None

NS = {
    "m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
    "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    "rel": "http://schemas.openxmlformats.org/package/2006/relationships",
    "c": "http://schemas.openxmlformats.org/drawingml/2006/chart",
    "a": "http://schemas.openxmlformats.org/drawingml/2006/main",
}


def excel_width(characters):
    """The width Excel stores for a column of that many characters of the default font (7 px)."""
    return math.trunc((characters * 7 + 5) / 7 * 256) / 256


def column_width(sheet, column):
    for dimension in sheet.column_dimensions.values():
        if dimension.min and dimension.min <= column <= dimension.max:
            return dimension.width
    return None


class Package:
    """The workbook's parts, followed along their relationships as a reader does."""

    def __init__(self, path):
        self.zip = zipfile.ZipFile(path)

    def xml(self, part):
        return ET.fromstring(self.zip.read(part))

    def related(self, part, rid):
        folder, name = posixpath.split(part)
        rels = self.xml(posixpath.join(folder, "_rels", name + ".rels"))
        for rel in rels.findall("rel:Relationship", NS):
            if rel.get("Id") == rid:
                return posixpath.normpath(posixpath.join(folder, rel.get("Target")))
        raise AssertionError(f"{part} has no relationship {rid}")

    def sheet_part(self, name):
        book = self.xml("xl/workbook.xml")
        for sheet in book.findall("m:sheets/m:sheet", NS):
            if sheet.get("name") == name:
                return self.related("xl/workbook.xml", sheet.get(f"{{{NS['r']}}}id"))
        raise AssertionError(f"no sheet {name}")

    def charts_of(self, sheet_name):
        part = self.sheet_part(sheet_name)
        drawing = self.xml(part).find("m:drawing", NS)
        if drawing is None:
            return []
        drawing_part = self.related(part, drawing.get(f"{{{NS['r']}}}id"))
        charts = []
        for chart in self.xml(drawing_part).iter(f"{{{NS['c']}}}chart"):
            charts.append(self.xml(self.related(drawing_part, chart.get(f"{{{NS['r']}}}id"))))
        return charts


def rich_text(element):
    return "".join(t.text or "" for t in element.iter(f"{{{NS['a']}}}t"))


class WorkbookTest(unittest.TestCase):
    def export(self, name, data, options):
        folder = build_folder(EXE, WORK, name, data)
        path = folder + ".xlsx"
        zxdata(EXE, "sheet", folder, *options, "--format", "xlsx", "-o", path, "--force")
        expected = json.loads(zxdata(EXE, "sheet", folder, *options, "--format", "json").stdout)
        return path, expected

    def check_first_sheet(self, sheet, expected):
        cells = {(c["row"], c["column"]): c for c in expected["cells"]}
        bold = range_boundaries(expected["bold"])  # (min column, min row, max column, max row)
        last_row = max([row for row, _ in cells], default=1)
        self.assertLessEqual(sheet.max_row, last_row)
        self.assertLessEqual(sheet.max_column, 7)
        for row in sheet.iter_rows(min_row=1, max_row=last_row, max_col=7):
            for cell in row:
                want = cells.get((cell.row, cell.column))
                where = f"{cell.coordinate}: {want}"
                if want is None or want["value"] == "":  # an empty text leaves the cell empty, as in Excel
                    self.assertIsNone(cell.value, where)
                    continue
                if want["type"] == "text":
                    self.assertEqual(cell.data_type, "s", where)
                    self.assertEqual(cell.value, want["value"], where)
                else:
                    self.assertEqual(cell.data_type, "n", where)
                    self.assertEqual(cell.value, want["value"], where)
                    if want["type"] == "integer":
                        self.assertIsInstance(cell.value, int, where)
                in_bold = bold[0] <= cell.column <= bold[2] and bold[1] <= cell.row <= bold[3]
                self.assertEqual(bool(cell.font.b), in_bold, where)
                self.assertEqual(cell.number_format, "General", where)
        for column, width in expected["widths"].items():
            self.assertEqual(column_width(sheet, int(column)), excel_width(width), f"column {column}")

    def check_consumption_sheet(self, sheet, vehicle, rows):
        headers = {1: "Datum", 2: "Stav Tachometru", 3: "l/100 km"}
        if vehicle.startswith("=") and rows:
            headers[5] = vehicle
        self.assertEqual({c.column: c.value for c in sheet[1] if c.value is not None}, headers)
        self.assertTrue(all(sheet.cell(1, column).font.b for column in (1, 2, 3)))
        self.assertEqual(sheet.max_row, len(rows) + 1)
        for number, (date, odometer, figure) in enumerate(rows, start=2):
            a, b, c = (sheet.cell(number, column) for column in (1, 2, 3))
            self.assertEqual(a.value, date, f"A{number}")
            self.assertEqual(a.is_date, not isinstance(date, str), f"A{number}")
            if a.is_date:
                self.assertEqual(a.number_format, "d.m.yyyy")
            self.assertEqual(b.value, odometer, f"B{number}")
            self.assertEqual(c.value, figure, f"C{number}")
        for column in (1, 2, 3):
            self.assertEqual(column_width(sheet, column), excel_width(15), f"column {column}")

    def check_chart(self, package, vehicle, rows):
        self.assertEqual(package.charts_of("List1"), [])
        charts = package.charts_of("Spotřeba")
        if not rows:
            self.assertEqual(charts, [], "a chart without rows")
            return
        self.assertEqual(len(charts), 1)
        chart = charts[0]
        series = chart.findall(".//c:lineChart/c:ser", NS)
        self.assertEqual(len(series), 1)
        last = len(rows) + 1

        def column_rows(column):  # one cell is named alone
            return f"'Spotřeba'!${column}$2" + (f":${column}${last}" if last > 2 else "")

        self.assertEqual(series[0].find("c:val/c:numRef/c:f", NS).text, column_rows("C"))
        self.assertEqual(series[0].find("c:cat/c:numRef/c:f", NS).text, column_rows("A"))
        title = chart.find("c:chart/c:title", NS)
        if vehicle.startswith("="):  # from the cell that holds the name, checked with the sheet
            self.assertEqual(title.find("c:tx/c:strRef/c:f", NS).text, "'Spotřeba'!$E$1")
        else:
            self.assertEqual(rich_text(title), vehicle)
        self.assertEqual(rich_text(chart.find(".//c:catAx/c:title", NS)), "Datum")
        self.assertEqual(rich_text(chart.find(".//c:valAx/c:title", NS)), "l/100 km")
        # Without the element Excel leaves gaps; libxlsxwriter writes it only for the other modes.
        blanks = chart.find("c:chart/c:dispBlanksAs", NS)
        self.assertTrue(blanks is None or blanks.get("val") == "gap", "empty cells not shown as gaps")

    def test_cases(self):
        for name, data, options, vehicle, rows in CASES:
            with self.subTest(name):
                path, expected = self.export(name, data, options)
                book = openpyxl.load_workbook(path)
                self.assertEqual(book.sheetnames, ["List1", "Spotřeba"])
                self.check_first_sheet(book["List1"], expected)
                self.check_consumption_sheet(book["Spotřeba"], vehicle, rows)
                self.check_chart(Package(path), vehicle, rows)

    def test_footer_is_cut_to_63_characters(self):
        name, data, options, vehicle, _ = next(c for c in CASES if c[0] == "a footer cut to 63 characters")
        path, _ = self.export(name, data, options)
        footer = openpyxl.load_workbook(path)["List1"]["A7"].value
        self.assertEqual(footer, ("Zavrometix - " + vehicle)[:63])
        self.assertEqual(len(footer), 63)

    def test_a_double_keeps_sixteen_significant_digits(self):
        # libxlsxwriter writes numbers with 16 significant digits: a double that needs 17 comes back
        # as the nearest 16-digit decimal, one that needs fewer comes back exactly.
        data = data_set([("Auto", "CAR")], [(1, 1, 2024, 100, 0.1 + 0.2, 1 / 3, "CAR", 0)])
        path, expected = self.export("seventeen digits", data, [])
        sheet = openpyxl.load_workbook(path)["List1"]
        self.assertEqual(sheet["C3"].value, float(f"{0.1 + 0.2:.16g}"))
        self.assertEqual(sheet["D3"].value, 1 / 3)
        self.assertEqual(next(c for c in expected["cells"] if c["row"] == 3 and c["column"] == 3)["value"], 0.1 + 0.2)

    def test_no_refuels_at_all_gives_empty_sheets(self):
        path, expected = self.export("no refuels", data_set([("Auto", "CAR")], []), [])
        self.assertEqual(expected["cells"], [])
        book = openpyxl.load_workbook(path)
        self.assertEqual(book.sheetnames, ["List1", "Spotřeba"])
        self.assertIsNone(book["List1"]["A1"].value)
        self.assertEqual(book["Spotřeba"].max_row, 1)
        self.assertEqual(Package(path).charts_of("Spotřeba"), [])


class WorkbookFileTest(unittest.TestCase):
    """Where the workbook goes: beside the target, renamed at the end, nothing left on failure."""

    @classmethod
    def setUpClass(cls):
        cls.data = build_folder(EXE, WORK, "demo for files", None)

    def setUp(self):
        self.folder = os.path.join(WORK, "files", self.id().rsplit(".", 1)[-1])
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)

    def write(self, target, *extra):
        return zxdata(EXE, "sheet", self.data, "--format", "xlsx", "-o", target, *extra, check=False)

    def assert_refused(self, result, fragment):
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertEqual(result.stdout, "")
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertIn(fragment, lines[0])

    def test_refusals_leave_nothing(self):
        missing = os.path.join(self.folder, "no such folder", "a.xlsx")
        cases = [
            ("missing folder", missing, [], missing),
            # /proc takes no new files, even from root, so writing there fails after the start.
            ("folder that takes no files", "/proc/zxdata-test.xlsx", [], "/proc/zxdata-test.xlsx"),
            ("target is a folder", self.folder, ["--force"], self.folder),
        ]
        for name, target, extra, fragment in cases:
            with self.subTest(name):
                before = sorted(os.listdir(self.folder))
                self.assert_refused(self.write(target, *extra), fragment)
                self.assertEqual(sorted(os.listdir(self.folder)), before)
                self.assertFalse(os.path.exists(target) and os.path.isfile(target))
        self.assertFalse([f for f in os.listdir("/proc") if f.startswith("zxdata-test")])

    def test_an_existing_file_is_replaced_only_with_force(self):
        target = os.path.join(self.folder, "sešit.xlsx")
        with open(target, "wb") as f:
            f.write(b"not a workbook")
        self.assert_refused(self.write(target), "--force")
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"not a workbook")
        result = self.write(target, "--force")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(openpyxl.load_workbook(target).sheetnames, ["List1", "Spotřeba"])
        self.assertEqual(os.listdir(self.folder), ["sešit.xlsx"])

    def test_a_leftover_of_the_temporary_name_is_not_touched(self):
        target = os.path.join(self.folder, "a.xlsx")
        leftover = os.path.join(self.folder, "a.xlsx.zxdata-new")
        os.makedirs(leftover)  # an empty folder that a careless clean-up would remove
        result = self.write(target)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(os.path.isdir(leftover))
        self.assertEqual(sorted(os.listdir(self.folder)), ["a.xlsx", "a.xlsx.zxdata-new"])

    def test_wrong_uses(self):
        cases = [
            ("no -o", ["sheet", self.data, "--format", "xlsx"], "-o FILE"),
            ("-o with CSV", ["sheet", self.data, "-o", os.path.join(self.folder, "a.csv")], "--format xlsx"),
            ("unknown format", ["sheet", self.data, "--format", "ods"], "csv, json or xlsx"),
        ]
        for name, args, fragment in cases:
            with self.subTest(name):
                self.assert_refused(zxdata(EXE, *args, check=False), fragment)
                self.assertEqual(os.listdir(self.folder), [])


if __name__ == "__main__":
    EXE, WORK = sys.argv[1], sys.argv[2]
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    unittest.main(argv=sys.argv[:1], verbosity=2)
