"""Archives the shell tests make on the spot, from (name, data) entries."""
import os
import zipfile


def archive(path, entries, compression=zipfile.ZIP_STORED):
    """Writes a ZIP archive at path, making its folders, with each (name, data) entry."""
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with zipfile.ZipFile(path, "w", compression) as z:
        for name, data in entries:
            z.writestr(name, data)
