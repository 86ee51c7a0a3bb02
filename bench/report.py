"""The benchmark table."""
from dataclasses import dataclass


@dataclass
class Row:
    name: str
    value: float
    floor_name: str
    floor: float | None
    target: str
    met: bool | None


def print_table(rows):
    print(f"{'benchmark':<42}{'median':>10}  {'floor / baseline':<30}{'value':>10}"
          f"{'ratio':>8}  {'target':<28}{'met':<4}")
    for row in rows:
        floor = f"{row.floor:10.2f}" if row.floor is not None else " " * 10
        ratio = f"{row.value / row.floor:7.2f}x" if row.floor else " " * 8
        met = {True: "yes", False: "NO", None: ""}[row.met]
        print(f"{row.name:<42}{row.value:10.2f}  {row.floor_name:<30}{floor}{ratio}  "
              f"{row.target:<28}{met:<4}")
    print("times in ms unless named otherwise")
