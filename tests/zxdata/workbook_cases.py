"""The folders that the workbook tests export, with the consumption sheet's rows worked out by hand.

Each case is a data set for `zxdata build`, the options of `zxdata sheet`, and what the second
sheet must hold: per refuel of the vehicle (in table order) its date, odometer reading and the
consumption figure in l/100 km (None where the sheet's text is "- - -").
"""

import datetime
import json
import os
import subprocess

SOURCE_DIR = os.environ.get("ZX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
DEMO = os.path.join(SOURCE_DIR, "demo", "demo.json")


def data_set(vehicles, refuels, notes=(), actual=1, method=0):
    """vehicles: (name, key); refuels: (day, month, year, odometer, litres, price, key, noteId)."""
    return {
        "data.zxt": {
            "version": "2.6",
            "vehicles": [{"name": n, "key": k} for n, k in vehicles],
            "refuels": [
                {"day": d, "month": m, "year": y, "odometer": o, "litres": l, "price": p, "vehicleKey": k, "noteId": i}
                for d, m, y, o, l, p, k, i in refuels
            ],
        },
        "data.zxi": {"version": "2.6", "identCodeValid": True, "headerValue": 1,
                     "entries": [{"id": i, "text": t} for i, t in notes]},
        "data.ini": {"Actual": actual, "TankMethod": method},
    }


def day(d, m, y=2024):
    return datetime.datetime(y, m, d)


# Two refuels at 1500 km: the previous reading of 2000 km takes the litres of the first of them in
# table order (30), and a van's refuel in between belongs to no row.
TIES = data_set(
    [("Auto", "CAR"), ("Dodávka", "VAN")],
    [(1, 1, 2024, 1000, 40, 1500, "CAR", 0), (2, 1, 2024, 1500, 30, 1100, "CAR", 0),
     (2, 1, 2024, 1200, 50, 1900, "VAN", 0), (3, 1, 2024, 1500, 35, 1300, "CAR", 0),
     (4, 1, 2024, 2000, 25, 950, "CAR", 0)])
TIES_DAYS = [(day(1, 1), 1000), (day(2, 1), 1500), (day(3, 1), 1500), (day(4, 1), 2000)]


def ties(figures):
    return [(d, o, f) for (d, o), f in zip(TIES_DAYS, figures)]


# Figures that show the text's rounding: 8.64 l over 7 km = 123.43 -> "123,40" (four significant
# digits); 0.13 l over 3 km = 4.333 -> "4,33"; 123.456 l over 1 km = 12345.6 -> "1,235E4" = 12350.
ROUNDING = data_set(
    [("Auto", "CAR")],
    [(1, 2, 2024, 1000, 10, 380, "CAR", 0), (2, 2, 2024, 1007, 8.64, 330, "CAR", 0),
     (3, 2, 2024, 1010, 0.13, 5, "CAR", 0), (4, 2, 2024, 1011, 123.456, 4700, "CAR", 0)])

LONG_NAME = "Škoda Superb Combi 2.0 TDI – služební vůz obchodního oddělení, Žďár nad Sázavou, č. 7"

CASES = [
    # name, data set (None: the demo), zxdata sheet options, vehicle name, [(date, odometer, figure)]
    ("demo", None, [], "Škoda Octavia Combi",
     [(day(5, 3), 41250, None), (day(21, 3), 41910, 6.06), (day(2, 4), 42575, 5.83), (day(19, 4), 43230, 6.29)]),
    # 28.4 l over 460 km by the average of both methods: (6.1739 + 6.5435) / 2 = 6.3587 -> 6,36
    ("demo vehicle 2 method 2", None, ["--vehicle", "2", "--method", "2"], "Fabia – služební",
     [(day(9, 3), 12020, None), (day(4, 4), 12480, 6.36)]),
    ("demo with a decimal point", None, ["--decimal-separator", "."], "Škoda Octavia Combi",
     [(day(5, 3), 41250, None), (day(21, 3), 41910, 6.06), (day(2, 4), 42575, 5.83), (day(19, 4), 43230, 6.29)]),
    ("no refuel of the vehicle",
     data_set([("Auto", "CAR"), ("Dodávka", "VAN")], [(1, 1, 2024, 1000, 40, 1500, "VAN", 0)]), [], "Auto", []),
    ("one refuel, its note present",
     data_set([("Auto", "CAR")], [(7, 6, 2023, 5000, 41.5, 1620.4, "CAR", 1)], notes=[(1, "Plná nádrž")]), [],
     "Auto", [(day(7, 6, 2023), 5000, None)]),
    ("ties, method 0", TIES, ["--method", "0"], "Auto", ties([None, 6.0, 7.0, 5.0])),
    ("ties, method 1", TIES, ["--method", "1"], "Auto", ties([None, 8.0, 8.0, 6.0])),
    ("ties, method 2", TIES, ["--method", "2"], "Auto", ties([None, 7.0, 7.5, 5.5])),
    ("ties, an unknown method", TIES, ["--method", "7"], "Auto", ties([None] * 4)),
    ("rounding as the text rounds", ROUNDING, [], "Auto",
     [(day(1, 2), 1000, None), (day(2, 2), 1007, 123.4), (day(3, 2), 1010, 4.33), (day(4, 2), 1011, 12350.0)]),
    ("notes present, absent and unknown",
     data_set([("Auto", "CAR")],
              [(1, 5, 2024, 100, 20, 760, "CAR", 1), (2, 5, 2024, 600, 30, 1140, "CAR", 0),
               (3, 5, 2024, 1100, 35, 1330, "CAR", 99)],
              notes=[(1, "Poznámka s čárkou, \"uvozovkami\" a středníkem;")]), [], "Auto",
     [(day(1, 5), 100, None), (day(2, 5), 600, 6.0), (day(3, 5), 1100, 7.0)]),
    ("a footer cut to 63 characters",
     data_set([(LONG_NAME, "SUP")], [(1, 1, 2024, 900, 45.25, 1720.75, "SUP", 0), (1, 2, 2024, 1800, 54, 2052, "SUP", 0)]),
     [], LONG_NAME, [(day(1, 1), 900, None), (day(1, 2), 1800, 6.0)]),
    # A name that a chart would read as a formula: the title then comes from Spotřeba!E1.
    ("a name that reads as a formula",
     data_set([("=Služební", "CAR")], [(1, 3, 2024, 100, 20, 760, "CAR", 0), (2, 3, 2024, 500, 30, 1140, "CAR", 0)]),
     [], "=Služební", [(day(1, 3), 100, None), (day(2, 3), 500, 7.5)]),
    # 31.2. is no date (the cell keeps its text), and 29.2. of a leap year is one.
    ("a date that the calendar has not",
     data_set([("Auto", "CAR")], [(31, 2, 2024, 100, 20, 760, "CAR", 0), (29, 2, 2024, 300, 10, 380, "CAR", 0)]), [],
     "Auto", [("31.2.2024", 100, None), (day(29, 2), 300, 5.0)]),
]


def zxdata(exe, *args, check=True):
    result = subprocess.run([exe, *args], capture_output=True, text=True, timeout=60)
    if check and result.returncode != 0:
        raise AssertionError(f"zxdata {' '.join(args)}: exit {result.returncode}: {result.stderr}")
    return result


def build_folder(exe, work, name, data):
    """The case's data files in a folder of its own (the demo's when data is None)."""
    folder = os.path.join(work, name.replace(" ", "_").replace(",", ""))
    os.makedirs(folder, exist_ok=True)
    source = DEMO
    if data is not None:
        source = folder + ".json"
        with open(source, "w", encoding="utf-8") as f:
            json.dump(data, f, ensure_ascii=False)
    zxdata(exe, "build", source, folder, "--force")
    return folder
