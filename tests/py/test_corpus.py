"""Every page of the shared web corpus through the Python module."""

import sorvane


def test_compact_output_reaches_a_fixed_point(corpus_pages):
    for name, html in corpus_pages:
        once = sorvane.parse(html).to_html()
        twice = sorvane.parse(once).to_html()
        assert sorvane.parse(twice).to_html() == twice, name


def test_attribute_counts_agree_with_attribute_lists(corpus_pages):
    checked = 0
    for name, html in corpus_pages:
        doc = sorvane.parse(html)
        links = doc.select_attr("a", "href", skip_missing=True)
        assert doc.select_count("a", "href") == len(links), name
        assert doc.select_count("a[href]") == len(links), name
        checked += len(links)
    assert checked > 0
