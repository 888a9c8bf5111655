import sysconfig

import pytest

import sorvane


def test_version_and_doc():
    assert sorvane.__version__ == "0.1.1"
    assert sorvane.__doc__ == "Query pre-parsed HTML document archives (`.sorvane`) with CSS selectors."


def test_all_lists_what_exists_in_module_order():
    # Every public name the module defines, in the order it adds them.
    assert sorvane.__all__ == [
        "__version__", "Archive", "ArchiveBuilder", "ArchiveIter", "ArrowResult", "Document", "Element",
        "Filter", "Selector", "parse", "open", "append",
    ]
    for name in sorvane.__all__:
        assert hasattr(sorvane, name)


def test_built_for_the_stable_abi():
    suffix = sorvane.__file__.rsplit("/", 1)[-1]
    assert ".abi3." in suffix or sysconfig.get_platform().startswith("win")


@pytest.mark.parametrize("cls", ["Document", "Element"])
def test_classes_without_constructor(cls):
    with pytest.raises(TypeError):
        getattr(sorvane, cls)()


def test_classes_cannot_be_subclassed():
    with pytest.raises(TypeError):
        type("Sub", (sorvane.Document,), {})


def test_instances_take_no_new_attributes(page):
    with pytest.raises(AttributeError):
        page.extra = 1
    with pytest.raises(AttributeError):
        page.root.tag = "x"
