"""The module's types exist once per process, so only the main interpreter may import it.

Each CPython version offers its own way to run code in a second interpreter;
every one that the running Python has is tried, the others are skipped.
"""
import importlib
import sys

import pytest

import sorvane


def _run_concurrent_interpreters(code):
    interpreters = importlib.import_module("concurrent.interpreters")
    interp = interpreters.create()
    try:
        interp.exec(code)
    finally:
        interp.close()


def _low_level_runner(module_name, run, destroy):
    """Runs code in a new interpreter through a private module of CPython."""

    def runner(code):
        interpreters = importlib.import_module(module_name)
        interp = interpreters.create()
        try:
            getattr(interpreters, run)(interp, code)
        finally:
            getattr(interpreters, destroy)(interp)

    return runner


def _run_testcapi(code):
    importlib.import_module("_testcapi").run_in_subinterp(code)


RUNNERS = {
    "concurrent.interpreters": _run_concurrent_interpreters,
    "_interpreters": _low_level_runner("_interpreters", "exec", "destroy"),
    "_xxsubinterpreters": _low_level_runner("_xxsubinterpreters", "run_string", "destroy"),
    "_testcapi": _run_testcapi,
}


def _has_module(name):
    try:
        module = importlib.import_module(name)
    except ImportError:
        return False
    return name != "_testcapi" or hasattr(module, "run_in_subinterp")


def _import_outcome(runner, tmp_path):
    """What `import sorvane` did inside a new interpreter, as text."""
    result = tmp_path / "outcome.txt"
    code = (
        "try:\n"
        "    import sorvane\n"
        "except ImportError as e:\n"
        "    outcome = 'ImportError: ' + str(e)\n"
        "except BaseException as e:\n"
        "    outcome = type(e).__name__ + ': ' + str(e)\n"
        "else:\n"
        "    outcome = 'imported'\n"
        f"with open({str(result)!r}, 'w', encoding='utf-8') as f:\n"
        "    f.write(outcome)\n"
    )
    runner(code)
    return result.read_text(encoding="utf-8")


@pytest.mark.parametrize("facility", list(RUNNERS))
def test_import_in_a_second_interpreter_is_refused(facility, tmp_path):
    if not _has_module(facility):
        pytest.skip(f"this Python ({sys.version.split()[0]}) has no {facility}")
    outcome = _import_outcome(RUNNERS[facility], tmp_path)
    # Where CPython lets the module decide, the message is the module's own;
    # an interpreter that refuses single-GIL modules by itself says
    # "subinterpreters" too.
    assert outcome.startswith("ImportError: "), outcome
    assert "subinterpreter" in outcome
    # The main interpreter's module is untouched.
    assert sorvane.parse("<p>x</p>").text == "x"


def test_the_refusal_message_is_clear(tmp_path):
    if not _has_module("_testcapi"):
        pytest.skip("needs _testcapi.run_in_subinterp, where the module's own check runs")
    outcome = _import_outcome(_run_testcapi, tmp_path)
    assert outcome == (
        "ImportError: sorvane cannot be imported in a subinterpreter: its types live once per "
        "process; import it in the main interpreter"
    )


def test_main_interpreter_reimport_after_removal():
    original = sys.modules["sorvane"]
    try:
        del sys.modules["sorvane"]
        again = importlib.import_module("sorvane")
        assert again is not original
        # The classes exist once per process: both module objects hold the same ones.
        for name in ("Document", "Element", "Selector"):
            assert getattr(again, name) is getattr(original, name)
        assert again.__all__ == original.__all__
        doc = again.parse("<p class=a>x</p>")
        assert isinstance(doc, original.Document)
        assert doc.select_text(again.Selector("p.a")) == ["x"]
    finally:
        sys.modules["sorvane"] = original
