"""The command-line program's settings as its store keeps them, for the end-to-end tests: the
file "settings" (Name=text lines, with \\\\, \\n and \\r escaped), and "Input" in a file of its own."""
import os


def stored_value(store, name):
    """The value's bytes, or None when it is not stored."""
    if name == "Input":
        path = os.path.join(store, "Input")
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()
    path = os.path.join(store, "settings")
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        for line in f.read().split(b"\n"):
            key, equals, text = line.partition(b"=")
            if equals and key == name.encode():
                return text.replace(b"\\\\", b"\0").replace(b"\\n", b"\n").replace(b"\\r", b"\r").replace(b"\0", b"\\")
    return None
