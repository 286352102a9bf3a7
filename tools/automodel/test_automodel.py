# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
"""Tests of the model generator's own logic: the automaton, the licence
check and the expansion of suffix rules. They need no data package (the
generator itself does).

    python3 -m unittest tools/automodel/test_automodel.py
"""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus  # noqa: E402
import dawg  # noqa: E402
import licences  # noqa: E402
import make_model  # noqa: E402


def build(words, heat=()):
    b = dawg.Builder()
    for w in sorted(words):
        b.add(w, words[w])
    return b.finish(heat)


class AutomatonTest(unittest.TestCase):
    WORDS = {(0,): 1, (0, 1): 2, (0, 1, 2): 1, (3, 1): 2, (3, 1, 2): 1, (5, 33, 0): 7, (33,): 255}

    def test_every_word_has_its_output_and_nothing_else_is_a_word(self):
        for heat in ((), [((3, 1, 2), 100), ((5, 33, 0), 7)]):
            data = build(self.WORDS, heat)
            for w, out in self.WORDS.items():
                self.assertEqual(dawg.lookup(data, w), out, w)
            for w in [(), (1,), (0, 2), (0, 1, 2, 3), (3,), (5, 33), (33, 0), (3, 1, 1)]:
                self.assertEqual(dawg.lookup(data, w), 0, w)

    def test_equal_endings_are_shared_unless_their_outputs_differ(self):
        # {ab, cb}: start, a, c lead to one state b, which leads to the end:
        # the start record and one arc a state.
        self.assertEqual(len(build({(0, 1): 1, (2, 1): 1})) // 8, 1 + 2 + 1)
        # With different outputs the two ends stay apart.
        self.assertEqual(len(build({(0, 1): 1, (2, 1): 2})) // 8, 1 + 2 + 2)

    def test_words_must_come_in_order(self):
        b = dawg.Builder()
        b.add((1, 2), 1)
        with self.assertRaises(AssertionError):
            b.add((1, 1), 1)


class LicenceTest(unittest.TestCase):
    def setUp(self):
        self.doc = tempfile.TemporaryDirectory()
        self.saved = licences.DOC, dict(licences.REVIEWED)
        licences.DOC = self.doc.name
        for package, text in {"free": "License: GPL-2+\n", "old": "License: GPL-2\n",
                              "either": "License: BSD-3-clause or GPL\n"}.items():
            os.makedirs(os.path.join(self.doc.name, package))
            with open(os.path.join(self.doc.name, package, "copyright"), "w") as f:
                f.write(text)
        licences.REVIEWED.update({
            "free": ("GPL-2.0-or-later", "License:  GPL-2+"),
            "old": ("GPL-2.0-only", "License: GPL-2"),
            "either": ("GPL-2.0-only OR BSD-3-Clause", "License: BSD-3-clause or GPL"),
            "changed": ("MIT", "Permission is hereby granted"),
        })

    def tearDown(self):
        licences.DOC, reviewed = self.saved
        licences.REVIEWED.clear()
        licences.REVIEWED.update(reviewed)
        self.doc.cleanup()

    def test_allowed_licences_pass(self):
        self.assertEqual(licences.licence_of("free"), "GPL-2.0-or-later")
        self.assertEqual(licences.licence_of("either"), "GPL-2.0-only OR BSD-3-Clause")

    def test_refusals_name_the_package_and_the_reason(self):
        os.makedirs(os.path.join(self.doc.name, "changed"))
        with open(os.path.join(self.doc.name, "changed", "copyright"), "w") as f:
            f.write("License: GPL-2\n")
        for package, reason in (("old", "cannot take"), ("unknown", "never reviewed"),
                                ("changed", "no longer says")):
            with self.assertRaises(licences.LicenceError) as e:
                licences.licence_of(package)
            self.assertIn(package, str(e.exception))
            self.assertIn(reason, str(e.exception))

    def test_expressions(self):
        for expression, ok in (("MIT", True), ("GPL-2.0-only", False), ("Apache-2.0 AND MIT", True),
                               ("MIT AND GPL-2.0-only", False), ("GPL-2.0-only OR MIT", True),
                               ("AGPL-3.0-or-later", False), ("CC-BY-SA-3.0", False)):
            self.assertEqual(licences._allowed(expression), ok, expression)


class SuffixTest(unittest.TestCase):
    AFF = """SET UTF-8
SFX Y Y 4
SFX Y   сать шу   [^о]сать
SFX Y   сать шет  [^о]сать
SFX Y   ать  аю   [^с]ать
SFX Y   0    ся   .
SFX Z Y 1
SFX Z   ый   о    [лн]ый
"""

    def expand(self, dic, aff=AFF, like=None):
        with tempfile.TemporaryDirectory() as d:
            paths = [os.path.join(d, "x.dic"), os.path.join(d, "x.aff")]
            for path, text in zip(paths, (dic, aff)):
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
            if like is not None:
                return corpus.inflect_like(like, *paths)
            return corpus.expand_suffixes(*paths)

    def test_a_condition_longer_than_the_strip_is_the_word_s_end(self):
        self.assertEqual(sorted(self.expand("3\nписать/Y\nчесать/Y\nкидать/Y\n")),
                         sorted(["писать", "пишу", "пишет", "писаться", "чесать", "чешу", "чешет",
                                 "чесаться", "кидать", "кидаю", "кидаться"]))

    def test_a_rule_applies_only_where_its_condition_holds(self):
        self.assertEqual(sorted(self.expand("2\nкрасный/Z\nсиний/Z\nдом\n")), ["дом", "красно", "красный", "синий"])

    def test_a_word_the_dictionary_lacks_takes_its_model_s_endings(self):
        forms = self.expand("2\nчесать/Y\nкрасный/Z\n", like=[("бесать", "чесать"), ("ржачный", "красный"),
                                                               ("рыжий", "красный"), ("ням", None)])
        self.assertEqual(sorted(forms[("бесать", "чесать")]), ["бесать", "бесаться", "бешет", "бешу"])
        self.assertEqual(sorted(forms[("ржачный", "красный")]), ["ржачно", "ржачный"])
        self.assertEqual(forms[("ням", None)], ["ням"])
        # A model whose rules do not fit the word's ending gives it nothing.
        self.assertEqual(forms[("рыжий", "красный")], ["рыжий"])
        with self.assertRaises(KeyError):
            self.expand("1\nчесать/Y\n", like=[("видос", "вопрос")])

    def test_prefixes_are_refused(self):
        with self.assertRaises(ValueError):
            self.expand("1\nдом/P\n", "SET UTF-8\nPFX P Y 1\nPFX P 0 по .\n")


class SharedConstantsTest(unittest.TestCase):
    def test_the_committed_model_asserts_the_generator_s_constants(self):
        # The program compiles the asserts; this catches a generator changed
        # without the model made again.
        path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "layout", "model", "ModelData.cpp")
        with open(path, encoding="utf-8") as f:
            head = f.read(4096)
        for line in make_model.shared_constants():
            self.assertIn(line, head)


if __name__ == "__main__":
    unittest.main()
