"""What the README tells users about the archive file: small appends leave
old tables behind and a copy into a new archive compacts them; a fresh write
replaces a symbolic link while an append writes through it."""
import os

import pytest

import sorvane
from archive_helpers import PAGES, ROWS, SCHEMA, write_archive

QUESTIONS = ["a[href]", "p", "div.product", "h1, b"]


def answers(archive):
    return (archive.keys(), [doc.meta for doc in archive], [archive.scan_count(css) for css in QUESTIONS],
            archive.scan_text("p, h1, span"), archive.scan_attr("a", "href"))


def compact(source, target):
    """The README's compaction, line for line."""
    old = sorvane.open(source)
    with sorvane.ArchiveBuilder(target, meta_schema=old.meta_schema) as builder:
        for key, doc in zip(old.keys(), old):
            builder.add(key, doc.to_html(), meta=doc.meta)


def test_small_appends_grow_the_file_and_compaction_gives_it_back(tmp_path):
    appended, built, compacted = (str(tmp_path / f"{name}.sorvane") for name in ("appended", "built", "compacted"))
    write_archive(appended, pages={}, schema=SCHEMA)
    copies = 40
    for copy in range(copies):
        with sorvane.append(appended) as more:
            for key, html in PAGES.items():
                more.add(f"{key}/{copy}", html, meta=ROWS[key])
    with sorvane.ArchiveBuilder(built, meta_schema=SCHEMA) as builder:
        for copy in range(copies):
            for key, html in PAGES.items():
                builder.add(f"{key}/{copy}", html, meta=ROWS[key])
    compact(appended, compacted)

    # Every append's tables stay behind the ones after it.
    assert os.path.getsize(appended) > 3 * os.path.getsize(built)
    assert os.path.getsize(compacted) == os.path.getsize(built)
    assert answers(sorvane.open(compacted)) == answers(sorvane.open(appended)) == answers(sorvane.open(built))


def test_archive_backed_documents_are_copied_by_their_html(tmp_path):
    archive = sorvane.open(write_archive(str(tmp_path / "a.sorvane")))
    builder = sorvane.ArchiveBuilder()
    with pytest.raises(TypeError, match="archive-backed"):
        builder.add_document("home", archive["home"])


@pytest.mark.skipif(not hasattr(os, "symlink"), reason="no symbolic links")
def test_write_replaces_a_link_and_append_writes_through_it(tmp_path):
    target, link = tmp_path / "target.sorvane", tmp_path / "link.sorvane"
    write_archive(str(target), pages={"home": PAGES["home"]})
    os.symlink(target, link)

    with sorvane.append(link) as more:
        more.add("shop", PAGES["shop"])
    assert link.is_symlink()
    assert sorvane.open(target).keys() == ["home", "shop"]

    write_archive(str(link), pages={"blog": PAGES["blog"]})
    assert not link.is_symlink()
    assert sorvane.open(link).keys() == ["blog"]
    assert sorvane.open(target).keys() == ["home", "shop"]
