import inspect

import pytest

import sorvane


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: sorvane.parse(), "parse() missing 1 required positional argument: 'html'"),
        (lambda: sorvane.parse("a", "b"), "parse() takes 1 positional arguments but 2 were given"),
        (lambda: sorvane.parse(htm="a"), "parse() got an unexpected keyword argument 'htm'"),
        (lambda: sorvane.parse("a", html="b"), "parse() got multiple values for argument 'html'"),
    ],
)
def test_binding_errors(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


def test_conversion_error_carries_a_note():
    with pytest.raises(TypeError) as info:
        sorvane.parse(5)
    assert str(info.value) == "'int' object is not an instance of 'str'"
    assert info.value.__notes__ == ["while processing 'html'"]


def test_none_is_named_without_object():
    with pytest.raises(TypeError) as info:
        sorvane.parse(None)
    assert str(info.value) == "'None' is not an instance of 'str'"


def test_str_subclass_is_a_str():
    class Markup(str):
        pass

    assert sorvane.parse(Markup("<p>x</p>")).text == "x"


def test_text_signatures():
    assert str(inspect.signature(sorvane.parse)) == "(html)"


def test_unpaired_surrogate_is_refused():
    with pytest.raises(UnicodeEncodeError):
        sorvane.parse("\ud800")


def test_strict_bool_refuses_ints_and_accepts_numpy_bools():
    doc = sorvane.parse("<p title=a></p><p></p>")
    with pytest.raises(TypeError) as info:
        doc.select_attr("p", "title", skip_missing=1)
    assert str(info.value) == "'int' object is not an instance of 'bool'"
    np = pytest.importorskip("numpy")
    assert doc.select_attr("p", "title", skip_missing=np.bool_(True)) == ["a"]
    assert doc.select_attr("p", "title", skip_missing=np.True_) == ["a"]
