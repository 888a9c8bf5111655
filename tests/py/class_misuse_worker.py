"""Tries one way of misusing the module's classes; run as a script.

    python class_misuse_worker.py RECIPE CLASS SCRATCH_DIR

Each recipe tries to make an instance whose contents the module never
constructed, or to give an instance another class, and then uses it. The
module must refuse the recipe with TypeError: the script then prints
"refused" and exits 0. A recipe that goes through exits 1; one that crashes
the interpreter ends with a signal, which the caller sees.
"""
import copy
import os
import pickle
import sys

import sorvane


def instance_of(name, folder):
    """A working instance of the class `name`, made the way users make one."""
    path = os.path.join(folder, "small.sorvane")
    if not os.path.exists(path):
        builder = sorvane.ArchiveBuilder(path, meta_schema={"n": int})
        builder.add("k", "<p id=a>x</p>", meta={"n": 1})
        builder.write()
    makers = {
        "Archive": lambda: sorvane.open(path),
        "ArchiveBuilder": lambda: sorvane.ArchiveBuilder(),
        "ArchiveIter": lambda: iter(sorvane.open(path)),
        "ArrowResult": lambda: sorvane.open(path).meta_table(),
        "Document": lambda: sorvane.parse("<p>x</p>"),
        "Element": lambda: sorvane.parse("<p>x</p>").root,
        "Filter": lambda: sorvane.Filter(include_css="p"),
        "Selector": lambda: sorvane.Selector("p"),
    }
    return makers[name]()


# A use of each class that reads its contents.
USES = {
    "Archive": len,
    "ArchiveBuilder": lambda b: b.add("k", "<p>x</p>"),
    "ArchiveIter": next,
    "ArrowResult": len,
    "Document": lambda d: d.text,
    "Element": lambda e: (e.tag, repr(e)),
    "Filter": repr,
    "Selector": lambda s: s.source,
}


# Each recipe makes an object of the class `cls` by one route, or gives a
# working instance of `cls` another class; the module must refuse with
# TypeError. They return the object and the name of the class it now claims
# to be.
def replaced_new(cls, instance, folder):
    cls.__new__ = lambda c, *args, **kwargs: object.__new__(c)
    return cls(), cls.__name__


def called(cls, instance, folder):
    return cls(), cls.__name__


def own_new(cls, instance, folder):
    return cls.__new__(cls), cls.__name__


def object_new(cls, instance, folder):
    return object.__new__(cls), cls.__name__


def copied(cls, instance, folder):
    return copy.copy(instance), cls.__name__


def pickled(cls, instance, folder):
    return pickle.loads(pickle.dumps(instance)), cls.__name__


def foreign_new(cls, instance, folder):
    # The constructor of every other class, given its own valid arguments.
    arguments = {"Archive": (os.path.join(folder, "small.sorvane"),), "ArchiveBuilder": (), "Filter": (),
                 "Selector": ("p",)}
    for other, args in arguments.items():
        if other != cls.__name__:
            try:
                return getattr(sorvane, other).__new__(cls, *args), cls.__name__
            except TypeError:
                pass
    raise TypeError("every other constructor refused")


def class_swapped(cls, instance, folder):
    # Into every other class: one whose layout happened to match would read
    # the contents of another.
    for other in sorvane.__all__:
        target = getattr(sorvane, other)
        if isinstance(target, type) and target is not cls:
            try:
                instance.__class__ = target
            except TypeError:
                continue
            return instance, other
    raise TypeError("every class change refused")


RECIPES = {f.__name__: f for f in (replaced_new, called, own_new, object_new, foreign_new, copied, pickled,
                                   class_swapped)}


def main():
    recipe, name, folder = sys.argv[1], sys.argv[2], sys.argv[3]
    # Made before the recipe, so a failure here is no refusal.
    instance = instance_of(name, folder)
    try:
        made, claimed = RECIPES[recipe](getattr(sorvane, name), instance, folder)
    except TypeError:
        print("refused")
        return 0
    print(f"{recipe} went through for {name}", flush=True)
    USES[claimed](made)
    return 1


if __name__ == "__main__":
    sys.exit(main())
