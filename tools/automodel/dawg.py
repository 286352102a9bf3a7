# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
"""A minimal acyclic automaton over words of small symbols, each word with a
one-byte output, built from sorted input (Daciuk's incremental algorithm)
and laid out as the arrays the program reads in place.

Two states are merged when they accept the same suffixes with the same
outputs, so the millions of Russian word forms, which share their endings,
take a few hundred thousand states.

Layout: one array of 8-byte little-endian records, one for each arc, each
describing the state the arc leads to (record 0 describes the start): bits
0-33 the symbols that have an arc from it, bits 34-55 the index of its first
arc's record, bits 56-63 its output (0: no word ends there). A state's arcs
follow one another in the order of their symbols, so the arc of symbol s is
first + the number of set bits below s, and walking a word reads one record
a letter.
"""
import struct

MAX_SYMBOLS = 34            # bits 0-33: the symbols with an arc
FIRST_ARC_SHIFT = 34        # bits 34-55: the first arc's record
FIRST_ARC_BITS = 22
OUTPUT_SHIFT = 56           # bits 56-63: the output
MAX_ARCS = 1 << FIRST_ARC_BITS


class Builder:
    def __init__(self):
        # Frozen states: signature -> id; a signature is (output, arcs).
        self._register = {}
        self._frozen = []           # id -> (output, ((symbol, id), ...))
        self._path = [[0, {}]]      # unfrozen states along the last word: [output, {symbol: child}]
        self._last = ()

    def add(self, word, output):
        """Adds a word (a tuple of symbols) with its output (1-255). Words
        come in strictly rising order."""
        assert 0 < output < 256
        assert word > self._last or not self._last, "words out of order"
        common = 0
        for a, b in zip(word, self._last):
            if a != b:
                break
            common += 1
        self._freeze(common)
        for s in word[common:]:
            assert 0 <= s < MAX_SYMBOLS
            self._path.append([0, {}])
            self._path[-2][1][s] = None  # the child is the next state on the path
        self._path[-1][0] = output
        self._last = word

    def _freeze(self, depth):
        # Freezes the states of the path below `depth`, deepest first.
        while len(self._path) > depth + 1:
            output, arcs = self._path.pop()
            sig = (output, tuple(sorted(arcs.items())))
            ident = self._register.get(sig)
            if ident is None:
                ident = len(self._frozen)
                self._frozen.append(sig)
                self._register[sig] = ident
            parent = self._path[-1][1]
            parent[self._last[len(self._path) - 1]] = ident

    def finish(self, heat=()):
        """The automaton as one byte array of 8-byte records, the layout
        above. `heat` holds (word, weight) pairs: the states the weightiest
        words pass through come first, so that the part of the automaton
        that common text walks stays together in the cache; the rest follow
        breadth-first."""
        self._freeze(0)
        output, arcs = self._path[0]
        root = (output, tuple(sorted(arcs.items())))

        def sig(node):
            return root if node is None else self._frozen[node]

        bfs = {None: 0}
        queue = [None]
        head = 0
        while head < len(queue):
            node = queue[head]
            head += 1
            for _, child in sig(node)[1]:
                if child not in bfs:
                    bfs[child] = len(queue)
                    queue.append(child)
        warmth = {}
        for word, weight in heat:
            node = None
            for s in word:
                node = dict(sig(node)[1]).get(s, -1)
                if node == -1:
                    break
                warmth[node] = warmth.get(node, 0) + weight
        number = [None] + sorted(queue[1:], key=lambda n: (-warmth.get(n, 0), bfs[n]))
        # Each state's arcs, in the order of the states; record 0 is the start.
        first = {}
        narcs = 1
        for node in number:
            first[node] = narcs
            narcs += len(sig(node)[1])
        if narcs > MAX_ARCS:
            raise ValueError("too many arcs for the record layout")

        def record(node):
            out, sig_arcs = sig(node)
            mask = 0
            for s, _ in sig_arcs:
                mask |= 1 << s
            return struct.pack("<Q", mask | (first[node] << FIRST_ARC_SHIFT) | (out << OUTPUT_SHIFT))

        data = bytearray(record(None))
        for node in number:
            for _, child in sig(node)[1]:
                data += record(child)
        return bytes(data)


def lookup(data, word):
    """The output of a word, 0 when it is not there (for the generator's own
    checks)."""
    (v,) = struct.unpack_from("<Q", data, 0)
    for s in word:
        mask = v & ((1 << MAX_SYMBOLS) - 1)
        if not mask >> s & 1:
            return 0
        index = ((v >> FIRST_ARC_SHIFT) & (MAX_ARCS - 1)) + bin(mask & ((1 << s) - 1)).count("1")
        (v,) = struct.unpack_from("<Q", data, 8 * index)
    return v >> OUTPUT_SHIFT
