#!/usr/bin/python3
"""LibreOffice opens an encrypted settings workbook and prints column B.

  settings-lo-read.py FILE     the open password comes on standard input

Prints one JSON line: the texts of B1 to B41 of the first sheet. Exit status 0
on success, 1 when LibreOffice refuses the file, 77 when it is not installed.
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform", "officecrypto"))
import peer  # noqa: E402


def main(path):
    password = sys.stdin.read()
    office = peer.Office()
    try:
        doc = office.desktop.loadComponentFromURL(
            peer.url(path), "_blank", 0, peer.props(Hidden=True, Password=password))
        if doc is None:
            return 1
        sheet = doc.Sheets.getByIndex(0)
        column = [sheet.getCellByPosition(1, r).getString() for r in range(41)]
        doc.close(True)
        print(json.dumps(column, ensure_ascii=False))
        return 0
    except Exception as e:  # a refused password surfaces as an IOException
        print(e, file=sys.stderr)
        return 1
    finally:
        office.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
