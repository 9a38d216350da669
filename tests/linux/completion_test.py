#!/usr/bin/env python3
"""The bash completion as bash-completion runs it: the file sourced after
bash-completion's own helpers, a command line given, COMPREPLY read back.

usage: completion_test.py COMPLETION_FILE
"""
import os
import subprocess
import sys
import tempfile
import unittest

COMPLETION = os.path.abspath(sys.argv[1])
HELPERS = "/usr/share/bash-completion/bash_completion"

# Runs the completion function for the words given as arguments, the last the
# one being completed, and prints what it offers, one a line.
DRIVER = r'''
source "$1" || exit 1
source "$2" || exit 1
shift 2
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE="${COMP_WORDS[*]}"
COMP_POINT=${#COMP_LINE}
func=$(complete -p mapinfo | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
[ -n "$func" ] || exit 1
"$func" mapinfo "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}" 2>/dev/null
printf '%s\n' "${COMPREPLY[@]}"
'''


class Completion(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        for name in ("a.pk3", "B.PK3", "c.Pk3", "d.iwd", "E.IWD", "notes.txt", "shot.png",
                     "mp_x.zip"):
            open(os.path.join(cls.tmp.name, name), "w").close()
        os.mkdir(os.path.join(cls.tmp.name, "main"))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def offered(self, *words):
        run = subprocess.run(["bash", "-c", DRIVER, "driver", HELPERS, COMPLETION,
                              "mapinfo", *words], cwd=self.tmp.name, check=True,
                             capture_output=True, text=True, timeout=60)
        return sorted(line for line in run.stdout.split("\n") if line)

    def test_cases(self):
        archives = ["B.PK3", "E.IWD", "a.pk3", "c.Pk3", "d.iwd", "main"]
        cases = [
            (("--r",), ["--rotation"]),
            (("--c",), ["--codepage", "--conflicts", "--csv"]),
            (("--t",), ["--thumbnail"]),
            # The thumbnail form is only the first word.
            (("--json", "--t"), []),
            (("--rotation", ""), ["bel", "ctf", "dm", "hq", "re", "sd", "tdm"]),
            (("--rotation", "t"), ["tdm"]),
            (("--levelshots", ""), ["main"]),
            (("--codepage", "125"), ["1250", "1251", "1252"]),
            (("--thumbnail", ""), ["1024", "128", "256", "512"]),
            (("--thumbnail", "256", ""), archives),
            (("--thumbnail", "256", "a.pk3", ""), ["main", "shot.png"]),
            (("--thumbnail", "256", "a.pk3", "out.png", ""), []),
            # Archives in any letter case and folders; nothing else.
            (("",), archives),
            (("--json", "-r", ""), archives),
            (("--rotation", "sd", "m"), ["main"]),
            # After "--" a word that begins with "-" is a path, no option.
            (("--", "--j"), []),
            (("--version", ""), []),
            # A value after "=", as the tool takes it.
            (("--rotation=t",), ["tdm"]),
            (("--codepage=125",), ["1250", "1251", "1252"]),
            (("--json=",), []),
        ]
        for words, want in cases:
            with self.subTest(words=words):
                self.assertEqual(self.offered(*words), want)

    def test_jobs_up_to_the_processors(self):
        got = self.offered("-j", "")
        self.assertEqual(got, sorted(str(n) for n in range(1, len(got) + 1)))
        self.assertIn("1", got)
        # -j last of a bundle of short options, as the tool takes it.
        self.assertEqual(self.offered("-rj", ""), got)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
