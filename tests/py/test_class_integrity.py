"""The module's classes cannot be changed, and no route makes an instance
whose contents the module never constructed: class attributes are read-only
as on built-in types, classes without a constructor cannot be called by any
route, instances cannot be copied or change their class. The misuse recipes
run in subprocesses (class_misuse_worker.py), so one that crashes the
interpreter fails its test instead of ending the run."""
import os
import pathlib
import subprocess
import sys

import pytest

import sorvane

WORKER = pathlib.Path(__file__).with_name("class_misuse_worker.py")
CLASSES = ["Archive", "ArchiveBuilder", "ArchiveIter", "ArrowResult", "Document", "Element", "Filter", "Selector"]
WITHOUT_CONSTRUCTOR = ["ArchiveIter", "ArrowResult", "Document", "Element"]


def test_the_module_defines_these_classes():
    assert [n for n in sorvane.__all__ if isinstance(getattr(sorvane, n), type)] == CLASSES


@pytest.mark.parametrize("name", CLASSES)
def test_class_attributes_cannot_be_set_or_deleted(name):
    cls = getattr(sorvane, name)
    before = dict(vars(cls))
    own = [a for a in vars(cls) if a not in ("__module__", "__dict__")]
    for attr in ["__new__", "__init__", "__getattribute__", "__repr__", "extra", *own]:
        with pytest.raises(TypeError, match="immutable type"):
            setattr(cls, attr, lambda *args: None)
    for attr in ["__new__", "extra", *own]:
        with pytest.raises(TypeError, match="immutable type"):
            delattr(cls, attr)
    assert dict(vars(cls)) == before


@pytest.mark.parametrize("name", CLASSES)
def test_classes_cannot_be_subclassed(name):
    with pytest.raises(TypeError):
        type("Sub", (getattr(sorvane, name),), {})


def run_recipe(recipe, name, tmp_path):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    done = subprocess.run([sys.executable, str(WORKER), recipe, name, str(tmp_path)], env=env,
                          capture_output=True, text=True)
    # A negative status is the signal that ended the interpreter.
    assert (done.returncode, done.stdout) == (0, "refused\n"), done.stderr[-2000:]


# Replacing __new__ once made a zero-filled instance, whose first use crashed.
@pytest.mark.parametrize("recipe", ["replaced_new", "object_new", "foreign_new", "copied", "pickled",
                                    "class_swapped"])
@pytest.mark.parametrize("name", CLASSES)
def test_no_route_to_an_unmade_instance(recipe, name, tmp_path):
    run_recipe(recipe, name, tmp_path)


@pytest.mark.parametrize("recipe", ["called", "own_new"])
@pytest.mark.parametrize("name", WITHOUT_CONSTRUCTOR)
def test_classes_without_constructor_cannot_be_called(recipe, name, tmp_path):
    run_recipe(recipe, name, tmp_path)
