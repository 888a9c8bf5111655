import sysconfig

import sorvane


def test_version():
    assert sorvane.__version__ == "0.1.1"


def test_all_lists_only_what_exists():
    assert sorvane.__all__[0] == "__version__"
    for name in sorvane.__all__:
        assert hasattr(sorvane, name)


def test_built_for_the_stable_abi():
    suffix = sorvane.__file__.rsplit("/", 1)[-1]
    assert ".abi3." in suffix or sysconfig.get_platform().startswith("win")
