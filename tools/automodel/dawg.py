"""A minimal acyclic automaton over words of small symbols, each word with a
one-byte output, built from sorted input (Daciuk's incremental algorithm)
and laid out as the arrays the program reads in place.

Two states are merged when they accept the same suffixes with the same
outputs, so the millions of Russian word forms, which share their endings,
take a few hundred thousand states.

Layout (both arrays little-endian, state 0 the start):
  states: 8 bytes each: bits 0-33 the symbols that have an arc, bits 34-55
          the index of the state's first arc, bits 56-63 its output (0: no
          word ends here)
  arcs:   4 bytes each: the target state; a state's arcs follow one another
          in the order of their symbols, so the arc of symbol s is
          first + the number of set bits below s.
"""
import struct

MAX_SYMBOLS = 34
MAX_ARCS = 1 << 22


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

    def finish(self):
        """The (states, arcs) byte arrays, states numbered breadth-first from
        the start so that the short words a text is made of lie together."""
        self._freeze(0)
        output, arcs = self._path[0]
        root = (output, tuple(sorted(arcs.items())))
        order = {}
        queue = [None]  # None: the root
        seen = set()
        number = []
        head = 0
        while head < len(queue):
            node = queue[head]
            head += 1
            number.append(node)
            sig = root if node is None else self._frozen[node]
            for _, child in sig[1]:
                if child not in seen:
                    seen.add(child)
                    queue.append(child)
        for i, node in enumerate(number):
            order[node] = i
        states = bytearray()
        arcs_out = bytearray()
        narcs = 0
        for node in number:
            out, sig_arcs = root if node is None else self._frozen[node]
            mask = 0
            for s, _ in sig_arcs:
                mask |= 1 << s
            if narcs >= MAX_ARCS:
                raise ValueError("too many arcs for the state layout")
            states += struct.pack("<Q", mask | (narcs << 34) | (out << 56))
            for _, child in sig_arcs:
                arcs_out += struct.pack("<I", order[child])
                narcs += 1
        return bytes(states), bytes(arcs_out)


def lookup(states, arcs, word):
    """The output of a word, 0 when it is not there (for the generator's own
    checks)."""
    state = 0
    for s in word:
        (v,) = struct.unpack_from("<Q", states, 8 * state)
        mask = v & ((1 << 34) - 1)
        if not mask >> s & 1:
            return 0
        first = (v >> 34) & ((1 << 22) - 1)
        index = first + bin(mask & ((1 << s) - 1)).count("1")
        (state,) = struct.unpack_from("<I", arcs, 4 * index)
    (v,) = struct.unpack_from("<Q", states, 8 * state)
    return v >> 56
