"""Small archives for the archive tests."""
import sorvane

PAGES = {
    "home": "<html><head><title>Home</title></head><body><div id=top class='a b'>"
            "<p title=t>Hello <b>world</b></p><a href='/x'>x</a></div></body></html>",
    "shop": "<html><body><div class=product data-sku=7><span class=name>Cup</span>"
            "<span class=price>3</span></div><p>Buy</p></body></html>",
    "blog": "<html><body><article><h1>Post</h1><p>Text <i>here</i></p></article>"
            "<!--note--><script>var s;</script></body></html>",
}

SCHEMA = {"lang": str, "year": int, "score": float, "draft": bool}

ROWS = {
    "home": {"lang": "en", "year": 2021, "score": 0.5, "draft": False},
    "shop": {"lang": None, "year": -7},
    "blog": {},
}


def internal_error_type(exc):
    """Whether `exc` is the module's internal-error exception."""
    return isinstance(exc, BaseException) and not isinstance(exc, Exception) \
        and type(exc).__name__ == "InternalError"


def write_archive(path, pages=PAGES, rows=None, schema=None):
    builder = sorvane.ArchiveBuilder(path, meta_schema=schema)
    for key, html in pages.items():
        if rows is None:
            builder.add(key, html)
        else:
            builder.add(key, html, meta=rows.get(key))
    builder.write()
    return path
