// How much of a clip an entry's content block holds, for Verrantel's page.
//
// An entry's content block shows at most 110px of its text (styles.css). Its
// lines are 18.85px high by the style sheet, which would show five lines and
// most of a sixth; this engine lays them 18px apart, so the block shows six
// lines and the top 2px of a seventh. The engine lays out all of a block's
// text however much of it is hidden, which for a text of megabytes takes
// seconds at every redraw. So the block of a long text holds only its start:
// as much as makes the block look the same, pixel for pixel, as with the
// whole text, and never more than HELD_MOST code units (nor, of a longer
// text, more than HELD_MARKS code units of combining marks in a row). The
// clip keeps its whole text, for the search and the copy.
//
// Where the text holds right-to-left characters, the order of the characters
// before a cut can depend on what follows it in the paragraph (the Unicode
// bidi algorithm, UAX #9, as ICU applies it in this engine). The block then
// holds, after the cut and on a line below what it shows, a short tail that
// stands for the rest of the paragraph (bidiTail): with it every character
// before the cut gets the embedding level it has in the whole text. The
// character classes come from bidi_data.js, generated from the engine's ICU.
//
// The texts that still show differently from the whole text are listed in
// one place, at the end of this comment:
// - a line whose first HELD_MOST code units fill fewer than nine lines of
//   the block (tens of thousands of blanks, tabs, zero-width or control
//   characters at its start): the block holds the text's own first
//   HELD_MOST code units, without a tail, since a tail would show there;
// - a letter that carries more than HELD_MARKS code units of combining
//   marks: the block holds the first HELD_MARKS of them.

// A text of at most this many UTF-16 code units is held whole: the engine
// lays out any such text within milliseconds, an unbroken word whose
// direction changes at every character too (which, longer, takes it a time
// that grows with the cube of its length: 0.1 s for 2,000 code units).
const HELD_WHOLE = 1024;
// The first limit of a longer text. A block grows from it, to what fills
// its lines at its width (see nextLimit), so that an unbroken run of
// letters, which the engine lays out in a time that grows with the cube of
// its length where its direction changes, is held only as far as it shows.
const HELD_FIRST = 512;
// The most that a block holds of any text, its tail aside. Nine lines 3840px
// wide take fewer code units than this of prose in any script: some 550
// glyphs a line at 13px, of up to two code units each (with combining
// marks, or outside the Basic Multilingual Plane).
const HELD_MOST = 12288;
// The most code units of combining marks in a row that a block holds of a
// text longer than HELD_WHOLE: one letter with HELD_MOST of them would take
// the engine a quarter of a second to lay out, with this many, a few
// milliseconds. No script puts more than a handful on one letter.
const HELD_MARKS = 1024;
// Whole lines that a block holds of a longer text: the seven it shows, the
// seventh in part, and one more, so that the lines shown are laid out with
// what follows them and the line of the cut lies a whole line below the
// block, too far for its glyphs to reach up into it.
const HELD_LINES = 8;
// The height of a line by the style sheet.
const LINE_HEIGHT = 18.85;
// A block cut inside a line holds enough once its text is taller than eight
// and a half lines: eight lines are not (at 18 or 18.85px a line), nine
// are, so the cut lies on the ninth line or lower.
const HELD_HEIGHT = (HELD_LINES + 0.5) * LINE_HEIGHT;

// How many code units of `text` a cut after at most `limit` takes: `limit`,
// or one less where that would split a surrogate pair.
function unitsUpTo(text, limit) {
  const last = text.charCodeAt(limit - 1);
  return last >= 0xd800 && last < 0xdc00 ? limit - 1 : limit;
}

// The code point at `i` of `text` (a lone surrogate as itself).
function codePointAt(text, i) {
  const unit = text.charCodeAt(i);
  if (unit >= 0xd800 && unit < 0xdc00 && i + 1 < text.length) {
    const low = text.charCodeAt(i + 1);
    if (low >= 0xdc00 && low < 0xe000) {
      return ((unit - 0xd800) << 10) + (low - 0xdc00) + 0x10000;
    }
  }
  return unit;
}

// How far into `text` a block may hold: HELD_MOST code units, or less where
// a run of more than HELD_MARKS code units of combining marks begins before
// that; such a run is held up to HELD_MARKS.
function heldBound(text) {
  const end = Math.min(text.length, HELD_MOST);
  let run = 0;
  for (let i = 0; i < end; ) {
    const code = codePointAt(text, i);
    const units = code > 0xffff ? 2 : 1;
    run = isMark(code) ? run + units : 0;
    i += units;
    if (run > HELD_MARKS) {
      return unitsUpTo(text, i - run + HELD_MARKS);
    }
  }
  return HELD_MOST;
}

// The start of `text` that a block holds when it may take at most `limit`
// code units of it (no more than `bound`, its heldBound), and whether that
// fills the block at every width (`fills`):
// - the whole text, when it lies within the limit;
// - else the text up to its eighth line feed, when that lies within the
//   limit: each line takes at least one line height whatever the width, so
//   eight whole lines fill the block at every width;
// - else the text cut after `limit` code units (a surrogate pair kept
//   whole), which fills the block only where it is narrow enough.
function heldHead(text, bound, limit) {
  limit = Math.min(limit, bound);
  if (text.length <= limit) {
    return { head: text, fills: true };
  }
  const head = text.slice(0, unitsUpTo(text, limit));
  let lines = 0;
  let lineEnd = -1;
  while (lines < HELD_LINES && (lineEnd = head.indexOf("\n", lineEnd + 1)) >= 0) {
    ++lines;
  }
  if (lines === HELD_LINES) {
    return { head: head.slice(0, lineEnd + 1), fills: true };
  }
  return { head, fills: false };
}

// --------------------------------------------------- searching by bidi class

// The code points of each bidi class as the inside of a regular-expression
// class, and the paired brackets likewise; made on first use. Searching a
// text with a regular expression is many times faster than reading it
// character by character, which matters for texts of a hundred megabytes.
let classRanges = null;
let bracketRanges = null;

function rangesOf(classes) {
  if (classRanges === null) {
    const hex = (code) => code.toString(16);
    classRanges = Array.from({ length: BIDI_PDI + 1 }, () => "");
    bracketRanges = "";
    for (let code = 0; code <= 0x10ffff; ) {
      const cls = bidiClass(code);
      const first = code;
      while (code <= 0x10ffff && bidiClass(code) === cls) {
        ++code;
      }
      classRanges[cls] += `\\u{${hex(first)}}-\\u{${hex(code - 1)}}`;
    }
    for (let code = 0; code < 0x10000; ++code) {
      if (bracketType(code) !== 0) {
        bracketRanges += `\\u{${hex(code)}}`;
      }
    }
  }
  return classes.map((cls) => classRanges[cls]).join("");
}

// A regular expression, global, that matches a code point of any of the
// given classes, or a paired bracket where `brackets`.
function classPattern(classes, brackets = false) {
  const ranges = rangesOf(classes);
  return new RegExp(`[${ranges}${brackets ? bracketRanges : ""}]`, "gu");
}

// Where the first code point of `pattern` (a classPattern) lies in `text`
// from `from` on, or the text's length.
function searchFrom(pattern, text, from) {
  pattern.lastIndex = from;
  const found = pattern.exec(text);
  return found === null ? text.length : found.index;
}

const ISOLATE_CONTROLS = [BIDI_LRI, BIDI_RLI, BIDI_FSI, BIDI_PDI];
const EXPLICIT_CONTROLS = [BIDI_LRE, BIDI_RLE, BIDI_LRO, BIDI_RLO, BIDI_PDF, ...ISOLATE_CONTROLS];
const LETTERS = [BIDI_L, BIDI_R, BIDI_AL];
const STRONG = [BIDI_L, BIDI_R, BIDI_AL, BIDI_EN, BIDI_AN];

// The patterns of TailWriter.skipQuiet, by what it has written.
const quietPatterns = [];

// Patterns made on first use, by name.
const patterns = new Map();

function pattern(name, make) {
  let found = patterns.get(name);
  if (found === undefined) {
    found = make();
    patterns.set(name, found);
  }
  return found;
}

// ------------------------------------------------------------- the bidi tail
//
// A paragraph's characters get their embedding levels by UAX #9, as ICU
// applies it. Those before a cut depend on what follows it in these ways,
// and the tail carries each of them:
// - rules W1, W4 and W5: a mark right after the cut takes the class before
//   it, and a separator or terminators just before the cut take the type
//   of a number just after it. The tail starts with a character of each
//   class after the cut that decides this (`prefix`).
// - rule N1: the neutrals just before the cut take their direction from
//   the first strong type after them, a number counting as right to left;
//   rule N0: a bracket pair opened before the cut takes its direction from
//   the strong types inside it, up to its closing bracket. The tail writes,
//   in order, the closing brackets of pairs opened before the cut, and
//   between them the strong types met, each once, in the order met: a
//   letter as U+200E or U+200F, a number as U+0660. A bracket pair that
//   opens after the cut and holds the first strong type after the neutrals
//   decides them: the tail writes it as a pair. Brackets pair as ICU pairs
//   them: by their own class under an override too, and U+2329 and U+232A
//   with U+3008 and U+3009, their canonical equivalents.
// - rule P2: a first-strong isolate (U+2068) takes its direction from its
//   first letter, which the tail writes where it is met, as a letter; what
//   it writes for anything else is no letter.
// - rules X1 to X10: embeddings, overrides and their ends right after the
//   cut set where the text goes on; an isolate open at the cut ends at its
//   U+2069, after which the text around it goes on: the tail writes those
//   characters. It skips isolates that open after the cut, and writes where
//   a sequence of characters at one level ends before its other needs are
//   met (its eos) by a character at that level or an embedding.
// Each sequence of characters that the bidi algorithm resolves together
// (an isolating run sequence) is followed until none of these is open.
// Everything the tail writes lies after the cut, so it never shows.

// The deepest embedding level (UAX #9's max_depth).
const MAX_DEPTH = 125;
// What the tail writes for a strong type: a letter of each direction that
// has no width, and a number, which rules N0 and N1 count as right to left
// and rule P2 passes over.
const TAIL_LEFT = "\u200e"; // LEFT-TO-RIGHT MARK, class L
const TAIL_RIGHT = "\u200f"; // RIGHT-TO-LEFT MARK, class R
const TAIL_NUMBER = "\u0660"; // ARABIC-INDIC DIGIT ZERO, class AN
// A European digit, which rule W7 makes left to right after a left-to-right
// letter, and which rule P2 passes over.
const TAIL_DIGIT = "0";
// A neutral (class ON), written where only its level or an override counts.
const TAIL_NEUTRAL = "!";
// What the tail writes for a character that an override makes strong: the
// same override makes what it writes strong, and rule P2, which reads the
// classes before overrides, sees a letter only for a letter.
const TAIL_OVERRIDDEN = new Map([
  [BIDI_L, TAIL_LEFT],
  [BIDI_R, TAIL_RIGHT],
  [BIDI_AL, TAIL_RIGHT],
]);
// After each closing bracket or isolate control the tail writes a blank, so
// that the engine can break its line there: a tail without one would be a
// word whose direction changes every character.
const TAIL_GAP = " ";
// The kinds of strong type.
const KIND_LEFT = 1;
const KIND_RIGHT = 2;
const KIND_NUMBER = 3;
const KIND_TEXT = ["", TAIL_LEFT, TAIL_RIGHT, TAIL_NUMBER];
// Each text the tail writes for a strong type, as a bit of Sequence.written
// and Sequence.bufferWritten.
const WRITTEN_BIT = new Map([
  [TAIL_LEFT, 1],
  [TAIL_RIGHT, 2],
  [TAIL_NUMBER, 4],
  [TAIL_NEUTRAL, 8],
  [TAIL_DIGIT, 16],
]);
// A character of each class that rules W1 to W7 treat as that class, for
// the tail's prefix.
const CLASS_SAMPLE = new Map([
  [BIDI_EN, "0"],
  [BIDI_AN, "\u0660"],
  [BIDI_CS, ","],
  [BIDI_ES, "+"],
  [BIDI_ET, "#"],
  [BIDI_NSM, "\u0300"],
]);
// What a tail may take for each opening before the cut, for each isolate
// control after it, and once (see tailMost).
const TAIL_PER_OPENING = 17;
const TAIL_PER_CONTROL = 7;
const TAIL_BASE = 20;

// The bracket that ICU's bidi algorithm also takes for `bracket` when it
// pairs brackets: the one canonically equivalent to it (U+232A for U+3009,
// U+3009 for U+232A), or `bracket` itself.
let bracketSynonyms = null;

function bracketSynonym(bracket) {
  if (bracketSynonyms === null) {
    bracketSynonyms = new Map();
    for (let code = 0; code < 0x10000; ++code) {
      const canonical = canonicalBracket(code);
      if (bracketType(code) !== 0 && canonical !== code) {
        bracketSynonyms.set(code, canonical).set(canonical, code);
      }
    }
  }
  return bracketSynonyms.get(bracket) ?? bracket;
}

// Whether `level` runs right to left.
function isOdd(level) {
  return (level & 1) === 1;
}

// The explicit levels and directional overrides of a paragraph (rules X1 to
// X8), as the bidi algorithm sets them character by character.
class ExplicitLevels {
  constructor() {
    this.stack = [{ level: 0, override: -1, isolate: false }];
    this.overflowIsolates = 0;
    this.overflowEmbeddings = 0;
    this.validIsolates = 0;
  }

  copy() {
    const copy = new ExplicitLevels();
    copy.stack = this.stack.slice();
    copy.overflowIsolates = this.overflowIsolates;
    copy.overflowEmbeddings = this.overflowEmbeddings;
    copy.validIsolates = this.validIsolates;
    return copy;
  }

  get level() {
    return this.stack[this.stack.length - 1].level;
  }

  // The class that the present override gives a character of class `cls`.
  typeOf(cls) {
    const override = this.stack[this.stack.length - 1].override;
    return override < 0 ? cls : override;
  }

  // The level above the present one that runs in the given direction.
  nextLevel(rightToLeft) {
    const level = this.level;
    return rightToLeft ? (level + 1) | 1 : (level + 2) & ~1;
  }

  // An embedding or override (X2 to X5).
  embed(cls) {
    const level = this.nextLevel(cls === BIDI_RLE || cls === BIDI_RLO);
    if (level <= MAX_DEPTH && this.overflowIsolates === 0 && this.overflowEmbeddings === 0) {
      const override = cls === BIDI_RLO ? BIDI_R : cls === BIDI_LRO ? BIDI_L : -1;
      this.stack.push({ level, override, isolate: false });
    } else if (this.overflowIsolates === 0) {
      ++this.overflowEmbeddings;
    }
  }

  // U+202C (X7).
  popEmbedding() {
    if (this.overflowIsolates > 0) {
      return;
    }
    if (this.overflowEmbeddings > 0) {
      --this.overflowEmbeddings;
    } else if (!this.stack[this.stack.length - 1].isolate && this.stack.length >= 2) {
      this.stack.pop();
    }
  }

  // An isolate initiator (X5a to X5c), after the initiator itself took the
  // present level; whether it opened a level of its own.
  isolate(rightToLeft) {
    const level = this.nextLevel(rightToLeft);
    if (level <= MAX_DEPTH && this.overflowIsolates === 0 && this.overflowEmbeddings === 0) {
      ++this.validIsolates;
      this.stack.push({ level, override: -1, isolate: true });
      return true;
    }
    ++this.overflowIsolates;
    return false;
  }

  // U+2069 (X6a), before it takes its level; whether it closed a level.
  popIsolate() {
    if (this.overflowIsolates > 0) {
      --this.overflowIsolates;
      return false;
    }
    if (this.validIsolates === 0) {
      return false;
    }
    this.overflowEmbeddings = 0;
    while (!this.stack[this.stack.length - 1].isolate) {
      this.stack.pop();
    }
    this.stack.pop();
    --this.validIsolates;
    return true;
  }
}

function isIsolateInitiator(cls) {
  return cls === BIDI_LRI || cls === BIDI_RLI || cls === BIDI_FSI;
}

function isRemoved(cls) {
  return (
    cls === BIDI_BN ||
    cls === BIDI_LRE ||
    cls === BIDI_RLE ||
    cls === BIDI_LRO ||
    cls === BIDI_RLO ||
    cls === BIDI_PDF
  );
}

// Where the isolate whose content begins at `i` ends (the index of its
// U+2069), when `depth` more isolates are open inside it, or -1 when the
// paragraph (or the text at `end`) ends first (BD9).
function isolateEnd(text, i, end, depth = 0) {
  const controls = pattern("isolates", () => classPattern([BIDI_B, ...ISOLATE_CONTROLS]));
  while ((i = searchFrom(controls, text, i)) < end) {
    const cls = bidiClass(text.charCodeAt(i));
    if (cls === BIDI_B) {
      return -1;
    }
    if (cls === BIDI_PDI) {
      if (depth === 0) {
        return i;
      }
      --depth;
    } else {
      ++depth;
    }
    ++i;
  }
  return -1;
}

// The first letter of the isolate whose content begins at `i`, skipping the
// isolates inside it (rule P2): its index, or -1 when there is none before
// its end or the paragraph's.
function firstStrong(text, i, end) {
  const wanted = pattern("letters and isolates", () =>
    classPattern([BIDI_B, ...LETTERS, ...ISOLATE_CONTROLS]),
  );
  let depth = 0;
  while ((i = searchFrom(wanted, text, i)) < end) {
    const code = codePointAt(text, i);
    const cls = bidiClass(code);
    if (cls === BIDI_B) {
      return -1;
    }
    if (cls === BIDI_PDI) {
      if (depth === 0) {
        return -1;
      }
      --depth;
    } else if (isIsolateInitiator(cls)) {
      ++depth;
    } else if (depth === 0) {
      return i;
    }
    i += code > 0xffff ? 2 : 1;
  }
  return -1;
}

// One isolating run sequence: characters at one level that the bidi
// algorithm resolves together, joined across isolates that open inside.
class Sequence {
  constructor(level, sos) {
    this.level = level;
    // The last strong type (rules W2 and W7): L, R or AL, or sos.
    this.lastStrong = sos;
    // The opening brackets not yet closed (BD16), as ICU keeps them: an entry
    // for each closing bracket one waits for (two for a bracket with a
    // canonical equivalent), with the bracket (`opening`) and whether it
    // lies before the cut.
    this.openers = [];
    // Whether it holds characters before the cut, and has not yet ended.
    this.relevant = false;
    // Opening brackets before the cut still on the stack.
    this.waiting = 0;
    // Whether the tail has yet to write the first strong type after the cut.
    this.needsFirst = false;
    // The class of its last character, after overrides.
    this.lastType = BIDI_ON;
    // What the tail wrote for strong types since it last wrote a bracket or
    // an isolate control (bits of WRITTEN_BIT).
    this.written = 0;
    // The last strong type as the held text has it.
    this.heldStrong = sos;
    // Strong types met, before and after the cut.
    this.strongs = 0;
    // Strong types up to the cut.
    this.strongsAtCut = 0;
    // What the tail holds back while candidate brackets are open (see
    // bracket), and the texts held since the last bracket.
    this.buffer = null;
    this.bufferWritten = 0;
  }

  get open() {
    return this.relevant && (this.needsFirst || this.waiting > 0);
  }
}

// Follows a paragraph from its start, character by character, and writes
// the tail of the cut at `cut`.
class TailWriter {
  constructor(text, start, cut, end) {
    this.text = text;
    this.cut = cut;
    this.end = end;
    this.levels = new ExplicitLevels();
    // The levels as the held text has them, tail and all.
    this.held = null;
    // The sequence at each isolate depth (null until it has a character),
    // and whether a first-strong isolate of that depth has yet to meet its
    // first letter after the cut (its index then).
    this.sequences = [null];
    this.firstLetters = [-1];
    // The level of the last character not removed by rule X9.
    this.lastLevel = 0;
    this.tail = "";
    this.i = start;
    // Whether something the tail waits for changed with the last character.
    this.changed = false;
  }

  write() {
    this.follow(this.cut, false);
    this.markCut();
    if (!this.isOpen()) {
      return "";
    }
    this.leadingControls();
    this.prefix();
    if (this.skipEnded()) {
      this.follow(this.end, true);
    }
    this.writeAllCandidates();
    return this.tail;
  }

  // The sequences and isolates at the cut are the ones the tail serves.
  markCut() {
    this.held = this.levels.copy();
    this.firstLetters = this.firstLetters.map((first) => (first >= this.cut ? first : -1));
    for (const sequence of this.sequences) {
      if (sequence !== null) {
        sequence.relevant = true;
        // Neutrals at its end take their direction from the first strong
        // type after the cut; after a letter or a number there are none.
        sequence.needsFirst = !STRONG.includes(sequence.lastType);
        sequence.heldStrong = sequence.lastStrong;
        sequence.waiting = sequence.openers.length;
        sequence.strongsAtCut = sequence.strongs;
        for (const opener of sequence.openers) {
          opener.beforeCut = true;
        }
      }
    }
  }

  isOpen() {
    for (let depth = 0; depth < this.sequences.length; ++depth) {
      const sequence = this.sequences[depth];
      if ((sequence !== null && sequence.open) || this.firstLetters[depth] >= 0) {
        return true;
      }
    }
    return false;
  }

  get depth() {
    return this.sequences.length - 1;
  }

  // Embeddings, overrides and their ends right after the cut set the level
  // at which the text goes on, and so where the sequence at the cut ends:
  // the tail starts with them.
  leadingControls() {
    let controls = "";
    while (this.i < this.end) {
      const code = codePointAt(this.text, this.i);
      const cls = bidiClass(code);
      if (!isRemoved(cls)) {
        break;
      }
      this.i += code > 0xffff ? 2 : 1;
      if (cls === BIDI_PDF) {
        this.levels.popEmbedding();
      } else if (cls !== BIDI_BN) {
        this.levels.embed(cls);
      } else {
        continue;
      }
      controls += String.fromCodePoint(code);
    }
    if (this.i >= this.end || bidiClass(this.text.charCodeAt(this.i)) === BIDI_B) {
      // Nothing follows that the algorithm does not remove: the sequence at
      // the cut ends with the paragraph, as it does where the tail is empty.
      return;
    }
    for (const ch of controls) {
      this.applyHeld(ch);
    }
    this.tail += controls;
  }

  // Rules W4 and W5 over the cut: a separator or terminators before it take
  // the type of a number right after it, and rule W1 gives a mark right
  // after it the class before it. The tail starts with a character of each
  // class after the cut that these rules look at: the marks (two at most:
  // two separators are never single), one terminator for a run of them,
  // and the separator or number that follows, when the text at the cut's
  // level goes on there.
  prefix() {
    const levels = this.levels.copy();
    const level = levels.level;
    let prefix = "";
    let marks = 0;
    let terminators = false;
    // A U+2069 that closes an isolate takes the level outside it: a blank
    // before it would stand at the level inside.
    if (
      this.i >= this.end ||
      bidiClass(this.text.charCodeAt(this.i)) === BIDI_B ||
      (bidiClass(codePointAt(this.text, this.i)) === BIDI_PDI &&
        this.levels.validIsolates > 0 &&
        this.levels.overflowIsolates === 0)
    ) {
      return;
    }
    for (let i = this.i; i < this.end; ) {
      const code = codePointAt(this.text, i);
      const raw = bidiClass(code);
      i += code > 0xffff ? 2 : 1;
      if (raw === BIDI_PDF) {
        levels.popEmbedding();
        continue;
      }
      if (isRemoved(raw)) {
        if (raw !== BIDI_BN) {
          levels.embed(raw);
        }
        continue;
      }
      const cls = levels.typeOf(raw);
      if (levels.level !== level) {
        break;
      }
      if (cls === BIDI_NSM && !terminators) {
        if (marks < 2) {
          prefix += CLASS_SAMPLE.get(BIDI_NSM);
          ++marks;
        }
        continue;
      }
      if (cls === BIDI_ET || cls === BIDI_NSM) {
        terminators = true;
        continue;
      }
      if (terminators) {
        prefix += CLASS_SAMPLE.get(BIDI_ET);
        terminators = false;
      }
      if (CLASS_SAMPLE.has(cls)) {
        prefix += CLASS_SAMPLE.get(cls);
      }
      break;
    }
    if (terminators) {
      prefix += CLASS_SAMPLE.get(BIDI_ET);
    }
    // The blank keeps what the tail writes next out of rules W4 and W5.
    this.tail += prefix + this.gap();
  }

  // Follows the paragraph up to `stop`; after the cut (`afterCut`) it writes
  // the tail, and stops once nothing before the cut waits.
  follow(stop, afterCut) {
    const text = this.text;
    while (this.i < stop) {
      if (afterCut) {
        this.skipQuiet(stop);
        if (this.i >= stop) {
          break;
        }
      }
      const i = this.i;
      const code = codePointAt(text, i);
      const units = code > 0xffff ? 2 : 1;
      const cls = bidiClass(code);
      this.i = i + units;
      switch (cls) {
        case BIDI_B:
          // The paragraph ends.
          this.i = stop;
          return;
        case BIDI_BN:
          break;
        case BIDI_LRE:
        case BIDI_RLE:
        case BIDI_LRO:
        case BIDI_RLO:
          this.levels.embed(cls);
          break;
        case BIDI_PDF:
          this.levels.popEmbedding();
          break;
        case BIDI_LRI:
        case BIDI_RLI:
        case BIDI_FSI:
          if (!this.initiator(i, code, cls, afterCut)) {
            return;
          }
          break;
        case BIDI_PDI:
          this.closeIsolate(i, code, afterCut);
          break;
        default:
          this.character(i, code, this.levels.typeOf(cls), this.levels.level, afterCut);
      }
      if (afterCut && this.changed) {
        this.changed = false;
        if (!this.isOpen()) {
          return;
        }
        if (!this.skipEnded()) {
          return;
        }
      }
    }
  }

  // Passes over the characters that change nothing the tail writes: in the
  // sequence the tail serves, where no candidate bracket, first-strong
  // isolate or override is open, every character but the formatting ones,
  // paragraph separators, brackets where they count, and letters and
  // numbers of a kind not yet written since the last bracket or isolate.
  // A left-to-right letter turns the European digits after it left to
  // right (W7), and a right-to-left one turns them back: where a digit
  // would then be of a kind not written, the letter counts too.
  skipQuiet(stop) {
    const depth = this.depth;
    const sequence = this.sequences[depth];
    if (
      sequence === null ||
      !sequence.relevant ||
      sequence.buffer !== null ||
      this.firstLetters[depth] >= 0 ||
      this.levels.level !== sequence.level ||
      this.levels.stack[this.levels.stack.length - 1].override >= 0
    ) {
      return;
    }
    const written = sequence.written;
    const left = (written & (WRITTEN_BIT.get(TAIL_LEFT) | WRITTEN_BIT.get(TAIL_DIGIT))) !== 0;
    const right = (written & WRITTEN_BIT.get(TAIL_RIGHT)) !== 0;
    const number = (written & WRITTEN_BIT.get(TAIL_NUMBER)) !== 0;
    const afterLeft = sequence.lastStrong === BIDI_L;
    const brackets = sequence.open;
    const key = [left, right, number, afterLeft, brackets].reduce(
      (bits, set, bit) => bits | ((set ? 1 : 0) << bit),
      0,
    );
    let found = quietPatterns[key];
    if (found === undefined) {
      const wanted = [BIDI_B, ...EXPLICIT_CONTROLS];
      if (!left) {
        wanted.push(BIDI_L);
      }
      if (!right || (afterLeft && !number)) {
        wanted.push(BIDI_R, BIDI_AL);
      }
      if (afterLeft ? !left : !number) {
        wanted.push(BIDI_EN);
      }
      if (!number) {
        wanted.push(BIDI_AN);
      }
      found = quietPatterns[key] = classPattern(wanted, brackets);
    }
    const from = this.i;
    const to = Math.min(stop, searchFrom(found, this.text, from));
    if (to <= from) {
      return;
    }
    this.i = to;
    // What it passed over counts for the brackets around it and for the
    // digits after it.
    const strong = pattern("strong", () => classPattern(STRONG));
    if (searchFrom(strong, this.text, from) < to) {
      ++sequence.strongs;
      for (let k = to - 1; k >= from; --k) {
        const unit = this.text.charCodeAt(k);
        // The low half of a surrogate pair is read with its high half.
        const low = unit >= 0xdc00 && unit < 0xe000 && k > from;
        const code = low ? codePointAt(this.text, k - 1) : unit;
        const cls = bidiClass(code);
        if (cls === BIDI_L || cls === BIDI_R || cls === BIDI_AL) {
          sequence.lastStrong = cls;
          break;
        }
        if (code > 0xffff) {
          --k;
        }
      }
    }
  }

  // An isolate initiator at `i`; false when the tail is complete with it.
  initiator(i, code, cls, afterCut) {
    const level = this.levels.level;
    let rightToLeft = cls === BIDI_RLI;
    // A first-strong isolate's first letter: looked for before the cut,
    // where it sets the levels of what the cut holds, and after it only
    // where its direction decides whether it opens a level at all.
    let first = -1;
    if (cls === BIDI_FSI && (!afterCut || level === MAX_DEPTH - 1)) {
      first = firstStrong(this.text, i + 1, this.end);
      rightToLeft = first >= 0 && bidiClass(codePointAt(this.text, first)) !== BIDI_L;
    }
    // ICU leaves isolate initiators and their ends neutral under an
    // override.
    this.character(i, code, cls, level, afterCut);
    const valid = this.levels.isolate(rightToLeft);
    if (!afterCut) {
      if (valid) {
        this.sequences.push(null);
        this.firstLetters.push(first);
      }
      return true;
    }
    if (!valid) {
      // An isolate past the deepest level orders nothing apart; the held
      // text takes it too, to count it as the text does.
      this.writeHeld(String.fromCodePoint(code));
      return true;
    }
    // Nothing inside an isolate that opens after the cut orders anything
    // before the cut: the text goes on after its end.
    const end = isolateEnd(this.text, this.i, this.end);
    this.levels.popIsolate();
    if (end < 0) {
      // It never ends: the sequence ends with it, and so does the paragraph
      // for everything the cut waits for.
      this.writeAllCandidates();
      this.writeHeld(String.fromCodePoint(code));
      return false;
    }
    this.i = end + 1;
    this.character(end, codePointAt(this.text, end), BIDI_PDI, this.levels.level, true);
    return true;
  }

  // A U+2069 at `i`. One that closes an isolate or counts one past the
  // deepest level, after the cut, the held text takes too.
  closeIsolate(i, code, afterCut) {
    const counted = this.levels.overflowIsolates > 0;
    const closed = this.levels.popIsolate();
    if (closed) {
      const inner = this.sequences.pop();
      this.firstLetters.pop();
      if (afterCut && inner !== null && inner.relevant) {
        this.writeCandidates(inner);
        inner.relevant = false;
      }
    }
    if (afterCut && (closed || counted)) {
      this.writeHeld(String.fromCodePoint(code));
      this.changed = true;
    }
    this.character(i, code, BIDI_PDI, this.levels.level, afterCut);
  }

  // Writes `chars`, which hold explicit formatting characters, to the tail
  // and applies them to the held levels.
  writeHeld(chars) {
    for (const ch of chars) {
      this.applyHeld(ch);
    }
    // Behind what the sequence holds back, where it does. Rule P2 reads what
    // follows an isolate's initiator or end afresh: the strong types are
    // written again after it.
    const sequence = this.sequences[this.depth];
    if (sequence !== null && sequence.buffer !== null) {
      sequence.buffer.push({ text: chars + this.gap() });
      sequence.bufferWritten = 0;
    } else {
      this.tail += chars + this.gap();
    }
    if (sequence !== null) {
      sequence.written = 0;
    }
  }

  // Applies a formatting character written to the tail to the held levels.
  applyHeld(ch) {
    const cls = bidiClass(ch.codePointAt(0));
    if (cls === BIDI_PDI) {
      this.held.popIsolate();
    } else if (isIsolateInitiator(cls)) {
      this.held.isolate(cls === BIDI_RLI);
    } else if (cls === BIDI_PDF) {
      this.held.popEmbedding();
    } else if (isRemoved(cls) && cls !== BIDI_BN) {
      this.held.embed(cls);
    }
  }

  // A character not removed by rule X9, of class `type` after overrides, at
  // `level`.
  character(i, code, type, level, afterCut) {
    const depth = this.depth;
    let sequence = this.sequences[depth];
    if (sequence === null || sequence.level !== level) {
      if (sequence !== null && afterCut) {
        this.endSequence(sequence, level);
      }
      const sos = isOdd(Math.max(level, this.lastLevel)) ? BIDI_R : BIDI_L;
      sequence = new Sequence(level, sos);
      this.sequences[depth] = sequence;
    }
    this.lastLevel = level;
    sequence.lastType = type;
    if (afterCut && i === this.firstLetters[depth]) {
      // The first letter of a first-strong isolate: where its sequence no
      // longer counts, the tail still writes it for rule P2.
      this.firstLetters[depth] = -1;
      this.changed = true;
      if (!sequence.relevant) {
        this.tail += bidiClass(code) === BIDI_L ? TAIL_LEFT : TAIL_RIGHT;
      }
    }
    // ICU pairs brackets by their own class, under an override too, which
    // then sets the type of the pair's brackets.
    const kind = bracketType(code);
    if (kind !== 0 && bidiClass(code) === BIDI_ON && (!afterCut || sequence.open)) {
      this.bracket(sequence, code, kind, afterCut);
    }
    if (type === BIDI_ON) {
      return;
    }
    let strong = 0;
    if (type === BIDI_L || type === BIDI_R || type === BIDI_AL) {
      sequence.lastStrong = type;
      strong = type === BIDI_L ? KIND_LEFT : KIND_RIGHT;
    } else if (type === BIDI_EN) {
      // W2 makes it a number of the other kind after AL, W7 left to right
      // after L; for the neutrals and brackets around it a number of either
      // kind is right to left.
      strong = sequence.lastStrong === BIDI_L ? KIND_LEFT : KIND_NUMBER;
    } else if (type === BIDI_AN) {
      strong = KIND_NUMBER;
    }
    if (strong !== 0 && !afterCut) {
      ++sequence.strongs;
    }
    if (strong !== 0 && afterCut && sequence.relevant) {
      this.strong(sequence, strong, this.itemText(sequence, code, type, strong));
    }
  }

  // What the tail writes for a strong type of kind `kind` met in a
  // character of class `type` after overrides. Rule P2 looks at classes
  // before overrides and passes over numbers, so the tail writes a letter
  // only for a letter:
  // - for a character that an override makes strong, a letter of its own
  //   direction or a neutral, which the same override makes strong in the
  //   held text;
  // - for a European digit that W7 makes left to right, a digit where the
  //   held text makes it left to right too, else a letter.
  itemText(sequence, code, type, kind) {
    const cls = bidiClass(code);
    if (cls !== type) {
      return TAIL_OVERRIDDEN.get(cls) ?? TAIL_NEUTRAL;
    }
    if (type === BIDI_EN && kind === KIND_LEFT && sequence.heldStrong === BIDI_L) {
      return TAIL_DIGIT;
    }
    return KIND_TEXT[kind];
  }

  // A strong type of kind `kind` in a sequence the tail serves, written as
  // `text`.
  strong(sequence, kind, text) {
    ++sequence.strongs;
    if (sequence.buffer !== null) {
      const bit = WRITTEN_BIT.get(text);
      if ((sequence.bufferWritten & bit) === 0) {
        sequence.bufferWritten |= bit;
        sequence.buffer.push({ kind, text });
      }
      return;
    }
    this.writeStrong(sequence, kind, text);
  }

  writeStrong(sequence, kind, text) {
    const bit = WRITTEN_BIT.get(text);
    if ((sequence.written & bit) === 0) {
      sequence.written |= bit;
      this.tail += text;
      if (kind !== KIND_NUMBER) {
        sequence.heldStrong = kind === KIND_LEFT ? BIDI_L : BIDI_R;
      }
    }
    if (sequence.needsFirst) {
      sequence.needsFirst = false;
      this.changed = true;
    }
  }

  // A paired bracket of kind `kind` (1 opening, 2 closing) in `sequence`
  // (BD16, with brackets matched up to canonical equivalence). After the
  // cut, the opening brackets met before the first strong type are
  // candidates: a pair of them that holds a strong type is the first
  // strong type after the neutrals before it (N0), and the tail writes
  // them, with what they hold, once it knows which pair.
  bracket(sequence, code, kind, afterCut) {
    const openers = sequence.openers;
    if (kind === 1) {
      // An opening bracket waits for its pair and, as ICU has it, for the
      // pair's canonical equivalent too, in an entry of its own below.
      const match = pairedBracket(code);
      const synonym = bracketSynonym(match);
      const candidate =
        afterCut && sequence.needsFirst && sequence.strongs === sequence.strongsAtCut;
      const opening = {
        text: String.fromCodePoint(code),
        strongs: sequence.strongs,
        candidate,
        written: false,
      };
      for (const each of synonym === match ? [match] : [synonym, match]) {
        openers.push({ match: each, opening, beforeCut: false });
      }
      if (candidate) {
        if (sequence.buffer === null) {
          sequence.buffer = [];
        }
        sequence.buffer.push(opening);
        sequence.bufferWritten = 0;
      }
      return;
    }
    let k = openers.length - 1;
    while (k >= 0 && openers[k].match !== code) {
      --k;
    }
    if (k < 0) {
      return;
    }
    const opening = openers[k].opening;
    const holdsStrong = sequence.strongs > opening.strongs;
    // The pair ends every opening inside it; one that holds a strong type
    // ends its opening's other entry too, one that holds none (N0 leaves
    // it as it is) leaves that entry waiting.
    const closed = openers.splice(k);
    while (holdsStrong && openers.length > 0 && openers[openers.length - 1].opening === opening) {
      closed.push(openers.pop());
    }
    if (!afterCut) {
      return;
    }
    if (opening.candidate && holdsStrong) {
      // A pair after the cut that holds a strong type: N0 makes it strong.
      opening.written = true;
      sequence.buffer.push({ text: String.fromCodePoint(code), opening });
      sequence.bufferWritten = 0;
    }
    const waited = closed.filter((each) => each.beforeCut).length;
    if (waited > 0 && closed[0].beforeCut) {
      sequence.waiting -= waited;
      this.writeCandidates(sequence);
      this.tail += String.fromCodePoint(code) + this.gap();
      sequence.written = 0;
      this.changed = true;
    } else if (sequence.buffer !== null && !openers.some((each) => each.opening.candidate)) {
      this.writeCandidates(sequence);
    }
  }

  // Writes what the tail held back since the first candidate bracket: the
  // first candidate pair that holds a strong type, which is the first strong
  // type after the cut (the pairs inside it or after it order nothing
  // before the cut), and the strong types in order.
  writeCandidates(sequence) {
    const buffer = sequence.buffer;
    if (buffer === null) {
      return;
    }
    sequence.buffer = null;
    let first = null;
    for (const token of buffer) {
      if (token.kind !== undefined) {
        this.writeStrong(sequence, token.kind, token.text);
      } else if (token.opening !== undefined) {
        // A closing bracket: of the first pair, or of none the tail writes.
        if (token.opening === first) {
          this.tail += token.text + this.gap();
          sequence.written = 0;
          first = undefined;
        }
      } else if (token.candidate === true) {
        if (first === null && token.written) {
          first = token;
          this.tail += token.text;
          sequence.written = 0;
        }
      } else {
        // A formatting character, after which rule P2 reads afresh.
        this.tail += token.text;
        sequence.written = 0;
      }
    }
  }

  // Candidates still open where the text ends for the tail are no pairs.
  writeAllCandidates() {
    for (const sequence of this.sequences) {
      if (sequence !== null && sequence.relevant) {
        this.writeCandidates(sequence);
      }
    }
  }

  // `sequence` ends before a character at `nextLevel` (a change of level,
  // by an embedding): its eos is the direction of the higher of the two.
  endSequence(sequence, nextLevel) {
    if (!sequence.relevant) {
      return;
    }
    this.writeCandidates(sequence);
    if (sequence.needsFirst) {
      this.tail += this.eosStandIn(sequence, isOdd(Math.max(sequence.level, nextLevel)));
    }
    sequence.relevant = false;
    this.changed = true;
  }

  // What stands for the end of `sequence` with an eos in the given
  // direction, for the neutrals before it (N1):
  // - where the held text is at another level already, a neutral, whose
  //   level ends the sequence there as in the text when the higher of the
  //   two levels runs in that direction;
  // - else, where no override holds, a number for right to left, and for
  //   left to right a digit after a left-to-right letter; where an override
  //   of that direction holds, a neutral, which it makes strong;
  // - else an embedding in that direction with a neutral in it, which ends
  //   the sequence as the text does; a letter where no level is left.
  // None of them is a letter, which rule P2 would read, but the last.
  eosStandIn(sequence, rightToLeft) {
    const held = this.held.level;
    if (held !== sequence.level && isOdd(Math.max(held, sequence.level)) === rightToLeft) {
      return TAIL_NEUTRAL;
    }
    const override = this.held.stack[this.held.stack.length - 1].override;
    if (held === sequence.level) {
      if (override < 0 && rightToLeft) {
        return TAIL_NUMBER;
      }
      if (override < 0 && sequence.heldStrong === BIDI_L) {
        return TAIL_GAP + TAIL_DIGIT;
      }
      if (override === (rightToLeft ? BIDI_R : BIDI_L)) {
        return TAIL_NEUTRAL;
      }
    }
    const level = this.held.nextLevel(rightToLeft);
    if (
      level > sequence.level &&
      level <= MAX_DEPTH &&
      this.held.overflowIsolates === 0 &&
      this.held.overflowEmbeddings === 0
    ) {
      return (rightToLeft ? "\u202b" : "\u202a") + TAIL_NEUTRAL + "\u202c";
    }
    return rightToLeft ? TAIL_RIGHT : TAIL_LEFT;
  }

  // A blank after a closing bracket or an isolate's end, where no override
  // would make it strong in the held text.
  gap() {
    return this.held.stack[this.held.stack.length - 1].override >= 0 ? "" : TAIL_GAP;
  }

  // Where the sequence of the present isolate no longer counts and its first
  // letter is written, goes straight to the isolate's end, or stops the tail
  // at the paragraph's outer level (false).
  skipEnded() {
    const depth = this.depth;
    const sequence = this.sequences[depth];
    if ((sequence !== null && sequence.relevant) || this.firstLetters[depth] >= 0) {
      return true;
    }
    if (depth === 0) {
      return false;
    }
    const end = isolateEnd(this.text, this.i, this.end, this.levels.overflowIsolates);
    if (end < 0) {
      return false;
    }
    this.levels.overflowIsolates = 0;
    this.i = end;
    return true;
  }
}

// The most code units that the tail of `text` cut at `cut` can take:
// - for each opening bracket and isolate initiator before the cut
//   (TAIL_PER_OPENING): its closing brackets (two where the bracket has a
//   canonical equivalent) or U+2069, each with a blank and the strong types
//   written before it (at most five texts: TAIL_LEFT, TAIL_RIGHT,
//   TAIL_NUMBER, TAIL_DIGIT and TAIL_NEUTRAL), and what stands for the end
//   of its sequence (at most three);
// - for each isolate control after the cut in the paragraph
//   (TAIL_PER_CONTROL): the control with a blank where it counts past the
//   deepest level, and the strong types written after it;
// - the formatting characters right after the cut;
// - once (TAIL_BASE): the prefix (two marks, a terminator, a number and a
//   blank), one bracket pair after the cut with a blank, the strong types
//   after the last closing, the end of the outermost sequence, and
//   BIDI_SWITCH.
function tailMost(text, cut) {
  let openings = 0;
  for (let i = 0; i < cut; ++i) {
    const code = text.charCodeAt(i);
    if (bracketType(code) === 1 || isIsolateInitiator(bidiClass(code))) {
      ++openings;
    }
  }
  let controls = 0;
  while (cut + controls < text.length && isRemoved(bidiClass(text.charCodeAt(cut + controls)))) {
    ++controls;
  }
  const isolates = pattern("isolates", () => classPattern([BIDI_B, ...ISOLATE_CONTROLS]));
  let after = 0;
  for (let i = cut; (i = searchFrom(isolates, text, i)) < text.length; ++i) {
    if (bidiClass(text.charCodeAt(i)) === BIDI_B) {
      break;
    }
    ++after;
  }
  return TAIL_BASE + TAIL_PER_OPENING * openings + TAIL_PER_CONTROL * after + controls;
}

// Where the paragraph that holds position `i` of `text` begins.
function paragraphStart(text, i) {
  while (i > 0 && bidiClass(text.charCodeAt(i - 1)) !== BIDI_B) {
    --i;
  }
  return i;
}

// The tail to hold after `text.slice(0, cut)` (see above): "" where the
// cut ends its paragraph or nothing after it changes the order before it.
// It reads the paragraph after the cut only as far as something before
// the cut waits for.
function bidiTail(text, cut) {
  if (cut >= text.length || bidiClass(text.charCodeAt(cut)) === BIDI_B) {
    return "";
  }
  return new TailWriter(text, paragraphStart(text, cut), cut, text.length).write();
}

// ------------------------------------------------------------- a clip's hold

// The classes that make the engine run the bidi algorithm over a block at
// all: a block whose text holds none of them is laid out left to right in
// logical order, isolates included.
const BIDI_SWITCHES = [BIDI_R, BIDI_AL, BIDI_LRE, BIDI_LRO, BIDI_RLE, BIDI_RLO, BIDI_PDF];
// A character of class R and of no width, which the held text takes where
// the whole text runs the bidi algorithm and the held part would not: in a
// paragraph of its own after the held part, on a line the block never shows.
const BIDI_SWITCH = "\n\u200f";

function switchesBidiOn(text) {
  return searchFrom(pattern("switches", () => classPattern(BIDI_SWITCHES)), text, 0) < text.length;
}

// What a block holds of one clip's text, worked out once per clip and limit:
// the text never changes.
class Hold {
  constructor(text) {
    this.text = text;
    this.bound = heldBound(text);
    // Where a cut at the bound lies (a surrogate pair kept whole).
    this.boundCut = unitsUpTo(text, Math.min(this.bound, text.length));
    this.heads = new Map();
    this.helds = new Map();
    // Whether the whole text runs the bidi algorithm; found on first need.
    this.bidi = undefined;
    // The text up to the bound with the tail of the bound's cut: for every
    // cut before the bound it orders as the whole text, and a tail found in
    // it is a tail of the whole text, at the cost of the bound's alone.
    this.standIn = null;
    // The last limit that filled the block, and the width it filled.
    this.fit = null;
  }

  head(limit) {
    let part = this.heads.get(limit);
    if (part === undefined) {
      part = heldHead(this.text, this.bound, limit);
      this.heads.set(limit, part);
    }
    return part;
  }

  // The held text for the held part `head`, tail and all.
  held(head) {
    let held = this.helds.get(head.length);
    if (held === undefined) {
      held = head + this.tail(head.length);
      this.helds.set(head.length, held);
    }
    return held;
  }

  tail(cut) {
    if (cut >= this.text.length) {
      return "";
    }
    if (this.bidi === undefined) {
      this.bidi = switchesBidiOn(this.text);
    }
    if (!this.bidi) {
      return "";
    }
    const boundCut = this.boundCut;
    const separators = pattern("separators", () => classPattern([BIDI_B]));
    let tail;
    const upToBound = this.text.slice(cut, boundCut);
    if (searchFrom(separators, upToBound, 0) < upToBound.length) {
      // The paragraph of the cut ends within the bound.
      tail = bidiTail(this.text, cut);
    } else {
      if (this.standIn === null) {
        this.standIn = this.text.slice(0, boundCut) + bidiTail(this.text, boundCut);
      }
      tail = bidiTail(this.standIn, cut);
    }
    const held = this.text.slice(0, cut) + tail;
    return switchesBidiOn(held) ? tail : tail + BIDI_SWITCH;
  }
}

const holds = new WeakMap();

function holdOf(clip) {
  let hold = holds.get(clip);
  if (hold === undefined) {
    hold = new Hold(clip.content);
    holds.set(clip, hold);
  }
  return hold;
}

// ----------------------------------------------------------------- fitting

// The content blocks whose cut lies inside a line, each with its hold and
// the width at which it was last found to hold enough.
const cuts = new WeakMap();

// The next limit for a block whose text at `limit` is `height` pixels tall
// and not enough: in proportion, with a line and a half to spare, at least
// a quarter more and at most four times as much.
function nextLimit(limit, height, bound) {
  const wanted = ((HELD_LINES + 1.5) * LINE_HEIGHT) / Math.max(height, 1);
  return Math.min(bound, Math.ceil(limit * Math.min(4, Math.max(1.25, wanted))));
}

// Makes `block` hold enough of its text at its present width (see fitCuts).
function fitCut(block) {
  const cut = cuts.get(block);
  const width = block.clientWidth;
  if (cut.width === width) {
    return;
  }
  const hold = cut.hold;
  for (let limit = HELD_FIRST; ; ) {
    const part = hold.head(limit);
    if (part.fills) {
      block.textContent = hold.held(part.head);
      cuts.delete(block);
      fitter.unobserve(block);
      return;
    }
    block.textContent = part.head;
    // The read lays the block out.
    const height = block.scrollHeight;
    const enough = height > HELD_HEIGHT;
    if (enough || limit >= hold.bound) {
      // A start that fills fewer lines than the block shows even at the
      // bound is held as it is, since a tail would show.
      if (enough) {
        block.textContent = hold.held(part.head);
      }
      cut.width = width;
      hold.fit = { limit, width, tail: enough };
      return;
    }
    limit = nextLimit(limit, height, hold.bound);
  }
}

// Makes each of `blocks` hold enough of its text at its present width: a
// block that is not yet taller than HELD_HEIGHT takes more, up to the
// bound, until it is, or holds its text up to the eighth line feed, or
// whole. What fills a block at one width fills it at any narrower one, but
// holds more than it needs there: a block fits itself anew at every width.
function fitCuts(blocks) {
  for (const block of blocks) {
    // A block out of the document has no height to go by.
    if (block.isConnected && cuts.has(block)) {
      fitCut(block);
    }
  }
}

// Watches the blocks cut inside a line. The engine reports a block when it
// has first laid it out and whenever its size changes (the window was made
// wider, say), each time before it paints, so a block is made to hold enough
// before it is seen. Nothing is laid out for it while the window is hidden.
let fitter = null;

// Shows `clip` in its content block `block`: its text, or as much of it as
// makes the block look the same.
function showClipText(block, clip) {
  if (clip.content.length <= HELD_WHOLE) {
    block.textContent = clip.content;
    return;
  }
  const hold = holdOf(clip);
  // A block starts from the limit that last filled a block of this clip,
  // held as it was then, and keeps it where its width is the same.
  const fit = hold.fit;
  const part = hold.head(fit === null ? HELD_FIRST : fit.limit);
  if (part.fills) {
    block.textContent = hold.held(part.head);
    return;
  }
  block.textContent = fit !== null && fit.tail ? hold.held(part.head) : part.head;
  cuts.set(block, { hold, width: fit === null ? -1 : fit.width });
  if (fitter === null) {
    fitter = new ResizeObserver((entries) => fitCuts(entries.map((entry) => entry.target)));
  }
  fitter.observe(block);
}

// Stops watching the blocks of a list about to be drawn anew.
function forgetBlocks() {
  if (fitter !== null) {
    fitter.disconnect();
  }
}
