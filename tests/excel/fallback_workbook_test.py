#!/usr/bin/python3
"""The workbooks the plug-in saved without Excel, read back by openpyxl and from their own XML.

usage: fallback_workbook_test.py FOLDER

FOLDER-win32 or FOLDER-win64 (after ZX_WINEARCH, as the Wine test run left them) holds pairs
NAME.xlsx and NAME.record.json: the workbook, and what the stand-in Excel recorded when the plug-in
exported the same data through Excel. The first sheet must hold exactly those cells, of the same
kind (text or number), the header bold and the widths set; the second sheet the consumption chart.
"""

import glob
import json
import os
import re
import sys
import unittest

import openpyxl

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "zxdata"))
from workbook_test import Package, column_width, excel_width  # noqa: E402

FOLDER = None


def excel_text(value):
    """A text as Excel reads it: a character that XML cannot hold is stored as _xHHHH_."""
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), value)


class FallbackWorkbookTest(unittest.TestCase):
    def pairs(self):
        books = sorted(glob.glob(os.path.join(FOLDER, "*.xlsx")))
        self.assertTrue(books, f"no workbooks in {FOLDER}: the Wine test did not leave them")
        for book in books:
            with open(book[: -len(".xlsx")] + ".record.json", encoding="utf-8") as f:
                yield book, json.load(f)

    def test_the_first_sheet_holds_what_excel_is_sent(self):
        for book, record in self.pairs():
            with self.subTest(os.path.basename(book)):
                workbook = openpyxl.load_workbook(book)
                self.assertEqual(workbook.sheetnames, ["List1", "Spotřeba"])
                sheet = workbook["List1"]
                sent = {(c["row"], c["column"]): c for c in record["cells"]}
                last_row = max(row for row, _ in sent)
                self.assertEqual(sheet.max_row, last_row)
                self.assertLessEqual(sheet.max_column, 7)
                for row in sheet.iter_rows(min_row=1, max_row=last_row, max_col=7):
                    for cell in row:
                        want = sent.get((cell.row, cell.column))
                        where = f"{cell.coordinate}: {want}"
                        if want is None or (want["type"] == "BSTR" and want["value"] == ""):
                            # An empty text leaves the cell empty, as Excel does with it.
                            self.assertIsNone(cell.value, where)
                            continue
                        if want["type"] == "BSTR":
                            self.assertEqual(cell.data_type, "s", where)
                            self.assertEqual(excel_text(cell.value), want["value"], where)
                        else:
                            self.assertIn(want["type"], ("I4", "R8"), where)
                            self.assertEqual(cell.data_type, "n", where)
                            if want["type"] == "I4":
                                self.assertIsInstance(cell.value, int, where)
                            self.assertEqual(cell.value, want["value"], where)
                        self.assertEqual(bool(cell.font.b), cell.row == 1, where)
                self.assertEqual(record["bold"], "A1:G1")
                for column, width in record["widths"].items():
                    self.assertEqual(column_width(sheet, int(column)), excel_width(width), f"column {column}")

    def test_the_second_sheet_has_the_consumption_chart(self):
        for book, record in self.pairs():
            with self.subTest(os.path.basename(book)):
                package = Package(book)
                self.assertEqual(package.charts_of("List1"), [])
                self.assertEqual(len(package.charts_of("Spotřeba")), 1)
                sheet = openpyxl.load_workbook(book)["Spotřeba"]
                rows = sum(1 for c in record["cells"] if c["row"] >= 3 and c["column"] == 2)
                self.assertEqual(sheet.max_row, rows + 1, "one row per refuel under the header")


if __name__ == "__main__":
    arch = os.environ.get("ZX_WINEARCH") or "win32"
    FOLDER = f"{sys.argv.pop(1)}-{arch}"
    unittest.main()
