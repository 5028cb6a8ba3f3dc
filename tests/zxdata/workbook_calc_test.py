#!/usr/bin/python3
"""zxdata sheet --format xlsx opened by LibreOffice Calc (headless), in a profile made for the run.

usage: workbook_calc_test.py ZXDATA WORKDIR

- Each case's workbook, converted by Calc to CSV (first sheet, cells as shown), is exactly
  `zxdata sheet --format csv` of the same folder and options, but for the line ends (Calc ends
  lines with LF, zxdata with CR LF).
- The demo's workbook converted to PDF has a page per sheet, the chart's texts among them, and
  pdftoppm makes a picture of each.
"""

import os
import shutil
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from workbook_cases import CASES, build_folder, zxdata  # noqa: E402

EXE, WORK = None, None

# Field separator 44 (,), text delimiter 34 ("), character set 76 (UTF-8), line 1, no column
# formats, language 0, quote all text cells false, detect special numbers true, save cell contents
# as shown true, export formulas false, remove spaces false, sheet 1 (the file is named NAME-List1.csv).
CSV_FILTER = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,1"


def calc(*args, outdir):
    """One Calc start for a whole batch of files; its profile is thrown away with WORK."""
    profile = "file://" + os.path.join(WORK, "calc-profile")
    env = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8", HOME=WORK)
    # In a session of its own, so that a Calc that does not finish is stopped with all it started.
    process = subprocess.Popen(["soffice", f"-env:UserInstallation={profile}", "--headless", "--norestore",
                                "--convert-to", *args, "--outdir", outdir],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env,
                               start_new_session=True)
    try:
        _, stderr = process.communicate(timeout=120)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        raise AssertionError("soffice did not finish within 120 s")
    if process.returncode != 0:
        raise AssertionError(f"soffice: exit {process.returncode}: {stderr}")


class CalcTest(unittest.TestCase):
    def test_first_sheet_as_csv_is_zxdata_csv(self):
        books = os.path.join(WORK, "books")
        os.makedirs(books)
        expected = {}
        for number, (name, data, options, _, _) in enumerate(CASES, start=1):
            folder = build_folder(EXE, WORK, name, data)
            book = os.path.join(books, f"case{number:02}.xlsx")
            zxdata(EXE, "sheet", folder, *options, "--format", "xlsx", "-o", book)
            expected[f"case{number:02}"] = (name, zxdata(EXE, "sheet", folder, *options).stdout)
        out = os.path.join(WORK, "csv")
        calc(CSV_FILTER, *sorted(os.path.join(books, f) for f in os.listdir(books)), outdir=out)
        for stem, (name, csv) in sorted(expected.items()):
            with self.subTest(name):
                with open(os.path.join(out, f"{stem}-List1.csv"), encoding="utf-8", newline="") as f:
                    self.assertEqual(f.read(), csv.replace("\r\n", "\n"))

    def test_demo_as_pdf_and_pictures(self):
        folder = build_folder(EXE, WORK, "demo for pictures", None)
        book = os.path.join(WORK, "demo.xlsx")
        zxdata(EXE, "sheet", folder, "--format", "xlsx", "-o", book)
        out = os.path.join(WORK, "pdf")
        calc("pdf", book, outdir=out)
        pdf = os.path.join(out, "demo.pdf")
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, timeout=60, check=True).stdout
        pages = int(next(line.split()[1] for line in info.splitlines() if line.startswith("Pages:")))
        self.assertEqual(pages, 2, "a page per sheet")
        text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True, timeout=60,
                              check=True).stdout
        self.assertIn("Zavrometix - Škoda Octavia Combi", text)
        # The chart's title and axis titles are printed beside the cells with the same words.
        self.assertGreaterEqual(text.count("Škoda Octavia Combi"), 2, text)
        self.assertGreaterEqual(text.count("l/100 km"), 2, text)
        self.assertIn("6.06", text)
        subprocess.run(["pdftoppm", "-png", "-r", "60", pdf, os.path.join(out, "demo")], timeout=60, check=True)
        for page in (1, 2):
            with open(os.path.join(out, f"demo-{page}.png"), "rb") as f:
                picture = f.read()
            self.assertEqual(picture[:8], b"\x89PNG\r\n\x1a\n")
            self.assertGreater(len(picture), 10000, f"page {page} looks empty")


if __name__ == "__main__":
    EXE, WORK = sys.argv[1], os.path.abspath(sys.argv[2])
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    unittest.main(argv=sys.argv[:1], verbosity=2)
