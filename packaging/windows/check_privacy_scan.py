#!/usr/bin/env python3
"""Checks the privacy scan's reply that privacy_probe.exe saved under Wine: the old temp
file is listed once, as a selectable temp file named in the engine's Windows form
(drive, '/' between names) inside the temp folder, with one pin that starts from that
folder; the fresh file is not listed. Exit 1, saying why, when anything differs.

Usage: check_privacy_scan.py SCAN_JSON OLD_NAME FRESH_NAME WINDOWS_TEMP"""
import json
import sys


def main():
    scan_path, old, fresh, windows_temp = sys.argv[1:5]
    with open(scan_path, encoding="utf-8") as reply:
        scan = json.load(reply)
    temp = windows_temp.replace("\\", "/")
    items = [item for item in scan["items"] if item["path"].endswith("/" + old)]
    problems = []
    if len(items) != 1:
        problems.append(f"{len(items)} items name {old}")
    else:
        item = items[0]
        if item["kind"] != "temp_files" or not item["selectable"]:
            problems.append(f"not a selectable temp file: {item}")
        # Windows names are case-insensitive: the canonical form may differ in case only.
        if item["path"].lower() != (temp + "/" + old).lower() or "\\" in item["path"]:
            problems.append(f"path {item['path']} is not {temp}/{old}")
        if [pin["path"] for pin in item["pins"]] != [item["path"]]:
            problems.append(f"pins {item['pins']}")
        elif item["pins"][0]["beneath"].lower() != temp.lower():
            problems.append(f"pin beneath {item['pins'][0]['beneath']}, not {temp}")
    if any(entry["path"].endswith("/" + fresh) for entry in scan["items"]):
        problems.append("the fresh file was listed")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
