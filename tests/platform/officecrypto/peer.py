#!/usr/bin/python3
"""Independent implementations of Office encryption, driven for the tests.

  peer.py lo-read FILE PASSWORD       LibreOffice opens FILE with PASSWORD; prints A1:B3 of sheet 1
  peer.py lo-write FILE PASSWORD      LibreOffice writes a small xlsx with standard encryption
  peer.py mso-decrypt IN PASSWORD OUT msoffcrypto-tool decrypts IN (HMAC checked) to OUT
  peer.py mso-encrypt IN PASSWORD OUT msoffcrypto-tool encrypts the plain package IN to OUT (agile)
  peer.py lo-plain FILE               LibreOffice writes the same workbook without a password
  peer.py lo-xls FILE PASSWORD        LibreOffice writes it as a legacy xls with its own encryption
  peer.py xlsx-read FILE              openpyxl prints A1:B3 of sheet 1 of a plain xlsx
  peer.py ole-list FILE               olefile prints each stream's path, size and SHA-256

Exit status 0 on success, 1 when the peer refuses the file, 77 when the peer is not installed.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77

# The values every fixture workbook holds, row by row.
CELLS = [["名称", "数量"], ["甲", 12.5], ["乙", 3]]


def print_cells(rows):
    for row in rows:
        print("\t".join("" if v is None else (repr(float(v)) if isinstance(v, (int, float)) else str(v)) for v in row))


class Office:
    def __init__(self):
        try:
            import uno  # noqa: F401
        except ImportError:
            sys.exit(SKIP)
        if not shutil.which("soffice"):
            sys.exit(SKIP)
        self.profile = tempfile.mkdtemp(prefix="tb-lo-")
        pipe = "tb_crypto_%d" % os.getpid()
        self.process = subprocess.Popen(
            ["soffice", "--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
             "-env:UserInstallation=file://" + self.profile,
             "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % pipe],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        import uno
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.time() + 60
        while True:
            try:
                context = resolver.resolve(
                    "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                break
            except Exception:
                if time.time() > deadline or self.process.poll() is not None:
                    self.close()
                    sys.exit("LibreOffice did not start")
                time.sleep(0.5)
        self.desktop = context.ServiceManager.createInstanceWithContext(
            "com.sun.star.frame.Desktop", context)

    def close(self):
        try:
            self.desktop.terminate()
        except Exception:
            pass
        try:
            self.process.wait(timeout=20)
        except Exception:
            self.process.kill()
        shutil.rmtree(self.profile, ignore_errors=True)


def props(**values):
    from com.sun.star.beans import PropertyValue
    out = []
    for k, v in values.items():
        p = PropertyValue()
        p.Name, p.Value = k, v
        out.append(p)
    return tuple(out)


def url(path):
    import uno
    return uno.systemPathToFileUrl(os.path.abspath(path))


def lo_read(path, password):
    office = Office()
    try:
        doc = office.desktop.loadComponentFromURL(
            url(path), "_blank", 0, props(Hidden=True, Password=password))
        if doc is None:
            return 1
        sheet = doc.Sheets.getByIndex(0)
        rows = []
        for r in range(3):
            row = []
            for c in range(2):
                cell = sheet.getCellByPosition(c, r)
                row.append(cell.getString() if cell.getType().value == "TEXT" else cell.getValue())
            rows.append(row)
        doc.close(True)
        print_cells(rows)
        return 0
    except Exception as e:  # a refused password surfaces as an IOException
        print(e, file=sys.stderr)
        return 1
    finally:
        office.close()


def lo_write(path, password=None, legacy=False):
    office = Office()
    try:
        doc = office.desktop.loadComponentFromURL(
            "private:factory/scalc", "_blank", 0, props(Hidden=True))
        sheet = doc.Sheets.getByIndex(0)
        for r, row in enumerate(CELLS):
            for c, v in enumerate(row):
                cell = sheet.getCellByPosition(c, r)
                if isinstance(v, str):
                    cell.setString(v)
                else:
                    cell.setValue(v)
        if legacy:
            doc.storeToURL(url(path), props(FilterName="MS Excel 97", Password=password))
            doc.close(True)
            return 0
        if password is None:
            doc.storeToURL(url(path), props(FilterName="Calc MS Excel 2007 XML"))
            doc.close(True)
            return 0
        # This LibreOffice writes OOXML with standard encryption when the media
        # descriptor carries the password as encryption data.
        import uno
        from com.sun.star.beans import NamedValue
        secret, kind = NamedValue(), NamedValue()
        secret.Name, secret.Value = "OOXPassword", password
        kind.Name, kind.Value = "CryptoType", "Standard"
        media = props(FilterName="Calc MS Excel 2007 XML")
        encryption = props(EncryptionData=None)
        encryption[0].Value = uno.Any("[]com.sun.star.beans.NamedValue", (secret, kind))
        uno.invoke(doc, "storeToURL",
                   (url(path), uno.Any("[]com.sun.star.beans.PropertyValue", media + encryption)))
        doc.close(True)
        return 0
    finally:
        office.close()


def mso(function, source, password, target):
    try:
        import msoffcrypto
        import msoffcrypto.format.ooxml
    except ImportError:
        sys.exit(SKIP)
    with open(source, "rb") as i, open(target, "wb") as o:
        try:
            if function == "decrypt":
                f = msoffcrypto.OfficeFile(i)
                f.load_key(password=password, verify_password=True)
                f.decrypt(o, verify_integrity=True)
            else:
                f = msoffcrypto.format.ooxml.OOXMLFile(i)
                f.encrypt(password, o)
        except Exception as e:
            print(e, file=sys.stderr)
            return 1
    return 0


def xlsx_read(path):
    try:
        import openpyxl
    except ImportError:
        sys.exit(SKIP)
    sheet = openpyxl.load_workbook(path).worksheets[0]
    print_cells([[sheet.cell(r + 1, c + 1).value for c in range(2)] for r in range(3)])
    return 0


def ole_list(path):
    try:
        import hashlib
        import olefile
    except ImportError:
        sys.exit(SKIP)
    if not olefile.isOleFile(path):
        return 1
    with olefile.OleFileIO(path) as ole:
        for entry in sorted(ole.listdir(streams=True, storages=False)):
            data = ole.openstream(entry).read()
            print("%s\t%d\t%s" % ("/".join(entry), len(data), hashlib.sha256(data).hexdigest()))
    return 0


def main(argv):
    command = argv[1] if len(argv) > 1 else ""
    if command == "lo-read" and len(argv) == 4:
        return lo_read(argv[2], argv[3])
    if command == "lo-write" and len(argv) == 4:
        return lo_write(argv[2], argv[3])
    if command == "lo-xls" and len(argv) == 4:
        return lo_write(argv[2], argv[3], legacy=True)
    if command == "lo-plain" and len(argv) == 3:
        return lo_write(argv[2])
    if command in ("mso-decrypt", "mso-encrypt") and len(argv) == 5:
        return mso(command[4:], argv[2], argv[3], argv[4])
    if command == "ole-list" and len(argv) == 3:
        return ole_list(argv[2])
    if command == "xlsx-read" and len(argv) == 3:
        return xlsx_read(argv[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
