// Verrantel's page: shows the clipboard history that the host keeps, filters
// it as the user types, copies an entry back on a click and clears the
// history. The host is reached only through the bridge object that the
// application injects before this script runs.

const invoke = window.__VERRANTEL__.core.invoke;
const listen = window.__VERRANTEL__.event.listen;

const listEl = document.getElementById("list");
const searchEl = document.getElementById("search");
const emptyEl = document.getElementById("empty");

// The page's own copy of the history, newest first.
let items = [];

const LABELS = {
  url: "Link",
  email: "Email",
  ip: "IP",
  color: "Color",
  number: "Number",
  phone: "Phone",
  equation: "Equation",
  code: "Code",
  text: "Text",
};

// Only the table's own entries count: a category such as "toString" must not
// pick up a member that every object inherits.
function label(cat) {
  return Object.hasOwn(LABELS, cat) ? LABELS[cat] : cat;
}

// The own text of each element that currently shows a message, so that a
// second message on the same element gives back the text from before the
// first one rather than the first message.
const ownTexts = new WeakMap();

function flash(el, msg) {
  if (!ownTexts.has(el)) {
    ownTexts.set(el, el.textContent);
  }
  const own = ownTexts.get(el);
  el.textContent = msg;
  setTimeout(() => {
    el.textContent = own;
    ownTexts.delete(el);
  }, 900);
}

// ------------------------------------------- how much of a text a block holds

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
// The bound makes a few texts show differently, all of them far from what is
// copied in practice: a line whose first HELD_MOST code units fill fewer than
// nine lines of the block (tens of thousands of blanks, tabs, zero-width or
// control characters, or of combining marks, at the start of a line), a
// letter that carries more than HELD_MARKS code units of combining marks,
// and a line of right-to-left text longer than the bound whose order at its
// start depends on its rest in a way that bidiTail does not carry (see
// there).

// A text of at most this many UTF-16 code units is held whole.
const HELD_WHOLE = 4096;
// The most that a block holds of any text (a right-to-left line cut at the
// bound adds a few characters of bidiTail). Nine lines 3840px wide take
// fewer code units than this of prose in any script: some 550 glyphs a line
// at 13px, of up to two code units each (with combining marks, or outside
// the Basic Multilingual Plane). Laying out this much costs little for text
// of any kind but two: the engine's time grows with the square of the
// number of one letter's combining marks (see HELD_MARKS), and faster still
// with the length of an unbroken word whose direction changes every few
// characters.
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
// A block cut inside a line holds enough once its text is taller than eight
// and a half lines of 18.85px: eight lines are not (at 18 or 18.85px a
// line), nine are, so the cut lies on the ninth line or lower.
const HELD_HEIGHT = (HELD_LINES + 0.5) * 18.85;

// The ranges of the scripts that run right to left (Hebrew, Arabic and the
// others of those blocks, with their digits, marks and signs) and the mark
// U+200F, as the inside of a regular-expression class.
const RIGHT_TO_LEFT_RANGES =
  "\\u0590-\\u08ff\\u200f\\ufb1d-\\ufdff\\ufe70-\\ufefe\\u{10800}-\\u{10fff}\\u{1e800}-\\u{1efff}";
// Code points whose direction is right to left, and the controls that make
// text run right to left.
const RIGHT_TO_LEFT = new RegExp(`[${RIGHT_TO_LEFT_RANGES}\\u202b\\u202e\\u2067\\u2068]`, "u");
// A character that ends a paragraph, which the bidi algorithm orders on its
// own: line feed, carriage return, U+001C to U+001E, U+0085 and U+2029.
const PARAGRAPH_SEPARATOR = /[\n\r\u001c-\u001e\u0085\u2029]/;
const PARAGRAPH_END = new RegExp(PARAGRAPH_SEPARATOR.source, "g");

// Runs of combining marks.
const MARKS = /\p{M}+/gu;

// How many code units of `text` a cut after at most `limit` takes: `limit`,
// or one less where that would split a surrogate pair.
function unitsUpTo(text, limit) {
  const last = text.charCodeAt(limit - 1);
  return last >= 0xd800 && last < 0xdc00 ? limit - 1 : limit;
}

// How far into `text` a block may hold: HELD_MOST code units, or less where
// a run of more than HELD_MARKS code units of combining marks begins before
// that; such a run is held up to HELD_MARKS.
function heldBound(text) {
  const head = text.slice(0, HELD_MOST);
  MARKS.lastIndex = 0;
  for (let run; (run = MARKS.exec(head)) !== null; ) {
    if (run[0].length > HELD_MARKS) {
      return unitsUpTo(text, run.index + HELD_MARKS);
    }
  }
  return HELD_MOST;
}

// Where the paragraph that ends `head` begins.
function paragraphStart(head) {
  PARAGRAPH_END.lastIndex = 0;
  let start = 0;
  for (let end; (end = PARAGRAPH_END.exec(head)) !== null; ) {
    start = end.index + 1;
  }
  return start;
}

// What a content block holds of `text` when it may take at most `limit` code
// units of it (no more than heldBound), and whether that is final (`done`,
// always once the limit is the bound) or may have to grow at a wider block
// (fitCuts checks):
// - a text within HELD_WHOLE or the limit, whole;
// - else the text up to its eighth line break, when that lies within the
//   limit: each line takes at least one line height whatever the width, so
//   eight whole lines fill the block at every width;
// - else the text cut after `limit` code units (a surrogate pair kept
//   whole), which fills the block only where it is narrow enough; once the
//   limit is the bound, it grows no more.
// Where the paragraph being cut holds right-to-left text, the order of its
// characters before the cut can depend on what follows: a block holds it up
// to its end, when that lies within the bound, and else up to the bound
// with bidiTail after it.
function heldPart(text, limit) {
  if (text.length <= HELD_WHOLE) {
    return { text, done: true };
  }
  const bound = heldBound(text);
  limit = Math.min(limit, bound);
  if (text.length <= limit) {
    return { text, done: true };
  }
  const head = text.slice(0, unitsUpTo(text, limit));
  let lines = 0;
  let lineEnd = -1;
  while (lines < HELD_LINES && (lineEnd = head.indexOf("\n", lineEnd + 1)) >= 0) {
    ++lines;
  }
  if (lines === HELD_LINES) {
    return { text: head.slice(0, lineEnd + 1), done: true };
  }
  const start = paragraphStart(head);
  if (!RIGHT_TO_LEFT.test(head.slice(start))) {
    return { text: head, done: limit >= bound };
  }
  PARAGRAPH_END.lastIndex = head.length;
  const end = PARAGRAPH_END.exec(text.slice(0, bound));
  if (end !== null) {
    // A carriage return and line feed are one break: the block takes both.
    const stop = end.index + (text.startsWith("\r\n", end.index) ? 2 : 1);
    return { text: text.slice(0, stop), done: stop >= text.length || limit >= bound };
  }
  if (text.length <= bound) {
    return { text, done: true };
  }
  const cut = unitsUpTo(text, bound);
  return { text: text.slice(0, cut) + bidiTail(text, start, cut), done: true };
}

// The content blocks that hold a text cut inside a line, each with its clip's
// whole text and the limit it was cut at.
const cuts = new WeakMap();

// Makes each of `blocks` hold enough of its text at its present width: a
// block that is not yet taller than HELD_HEIGHT takes four times as much, up
// to the bound, until it is, or holds its text up to the eighth line break,
// or whole. What is enough at one width is enough at any narrower one, where
// each line holds less.
function fitCuts(blocks) {
  let open = blocks;
  while (open.length > 0) {
    // The first read lays the page out; the others read that layout. A
    // block out of the document has no height to go by.
    const short = open.filter((block) => block.isConnected && block.scrollHeight <= HELD_HEIGHT);
    for (const block of short) {
      const cut = cuts.get(block);
      cut.limit = Math.min(cut.limit * 4, HELD_MOST);
      const part = heldPart(cut.text, cut.limit);
      block.textContent = part.text;
      if (part.done) {
        cuts.delete(block);
        fitter.unobserve(block);
      }
    }
    open = short.filter((block) => cuts.has(block));
  }
}

// ------------------------------------------ right-to-left text at the bound

// A block cuts a line of right-to-left text that is longer than HELD_MOST at
// HELD_MOST. How the bidi algorithm (Unicode's UAX #9) orders the characters
// before the cut can depend on what follows them in the paragraph:
// - blanks and punctuation take the direction of the strong characters on
//   either side (digits count as right to left there);
// - a pair of brackets takes its direction from the strong characters
//   inside it, so a bracket opened before the cut depends on where it is
//   closed and on what lies between;
// - an isolate (U+2066 to U+2068) open at the cut goes on to its U+2069,
//   after which the text around it goes on; a first-strong isolate (U+2068)
//   takes its direction from its first letter.
// So the block holds after the cut, on a line below the block, a short tail
// that stands for the rest of the paragraph. For each closing bracket or
// U+2069 that ends something opened before the cut, in the isolating run
// it belongs to: a character for each direction met there since the tail
// last wrote, in the order met (U+200E and U+200F for letters, "0" and
// U+0660 for digits), the last letter's direction again where the tail
// would leave another, then that character; and the same for what follows
// the last of them. The text before the cut orders with the tail as with
// the rest of the paragraph. Not carried: embeddings and overrides (U+202A
// to U+202E; a paragraph with one gets no tail), more than 63 brackets or
// 120 isolates open at once, a run of digit signs and separators across the
// cut, and the few characters that the classes below place wrongly.

// The kinds of character that the tail tells apart.
const BIDI_OTHER = 0;
const BIDI_LEFT = 1; // a letter of a left-to-right script
const BIDI_RIGHT = 2; // a letter of a right-to-left script
const BIDI_DIGIT = 3; // a European digit: left to right after such a letter
const BIDI_ARABIC_DIGIT = 4;
const BIDI_OPENING = 5; // an opening bracket
const BIDI_CLOSING = 6;
const BIDI_ISOLATE_LEFT = 7; // U+2066
const BIDI_ISOLATE_RIGHT = 8; // U+2067
const BIDI_ISOLATE_FIRST = 9; // U+2068
const BIDI_ISOLATE_END = 10; // U+2069
const BIDI_EMBEDDING = 11; // U+202A, U+202B, U+202D, U+202E
const BIDI_PARAGRAPH_END = 12;

// The bidi classes as Unicode 15 gives them, in the terms above. Letters in
// the right-to-left ranges but their marks, digits and a few signs run right
// to left; letters, spacing marks and digits elsewhere run left to right but
// some modifier letters of no direction. (Some symbols and signs of
// left-to-right scripts, U+0964 say, count as of no direction here.)
const EUROPEAN_DIGITS =
  /[0-9\u00b2\u00b3\u00b9\u06f0-\u06f9\u2070\u2074-\u2079\u2080-\u2089\u2488-\u249b\uff10-\uff19\u{102e1}-\u{102fb}\u{1d7ce}-\u{1d7ff}\u{1f100}-\u{1f10a}\u{1fbf0}-\u{1fbf9}]/u;
const ARABIC_DIGITS =
  /[\u0600-\u0605\u0660-\u0669\u066b\u066c\u06dd\u0890\u0891\u08e2\u{10d30}-\u{10d39}\u{10e60}-\u{10e7e}]/u;
const RIGHT_LETTERS = new RegExp(
  "(?![\\p{Mn}\\p{Me}\\u0606\\u0607\\u0609\\u060a\\u060c\\u060e\\u060f\\u066a\\u06de\\u06e9\\u07f6-\\u07f9" +
    "\\ufb29\\ufd3e-\\ufd4f\\ufdcf-\\ufdef\\ufdfd-\\ufdff\\u{1091f}\\u{10b39}-\\u{10b3f}\\u{1eef0}\\u{1eef1}])" +
    `[${RIGHT_TO_LEFT_RANGES}]`,
  "u",
);
const LEFT_LETTERS =
  /(?![\u02b9\u02ba\u02c6-\u02cf\u02ec\u0374\u2e2f\ua67f\ua717-\ua71f\ua788\u{10140}-\u{10174}\u{1171e}])[\p{L}\p{Mc}\p{Nd}\p{Nl}\p{Co}\u200e]/u;
// The pairs of brackets, each opening bracket followed by its closing one.
const BRACKET_PAIRS =
  "()[]{}\u0f3a\u0f3b\u0f3c\u0f3d\u169b\u169c\u2045\u2046\u207d\u207e\u208d\u208e" +
  "\u2308\u2309\u230a\u230b\u2329\u232a\u2768\u2769\u276a\u276b\u276c\u276d\u276e\u276f" +
  "\u2770\u2771\u2772\u2773\u2774\u2775\u27c5\u27c6\u27e6\u27e7\u27e8\u27e9\u27ea\u27eb" +
  "\u27ec\u27ed\u27ee\u27ef\u2983\u2984\u2985\u2986\u2987\u2988\u2989\u298a\u298b\u298c" +
  "\u298d\u2990\u298f\u298e\u2991\u2992\u2993\u2994\u2995\u2996\u2997\u2998\u29d8\u29d9" +
  "\u29da\u29db\u29fc\u29fd\u2e22\u2e23\u2e24\u2e25\u2e26\u2e27\u2e28\u2e29\u2e55\u2e56" +
  "\u2e57\u2e58\u2e59\u2e5a\u2e5b\u2e5c\u3008\u3009\u300a\u300b\u300c\u300d\u300e\u300f" +
  "\u3010\u3011\u3014\u3015\u3016\u3017\u3018\u3019\u301a\u301b\ufe59\ufe5a\ufe5b\ufe5c" +
  "\ufe5d\ufe5e\uff08\uff09\uff3b\uff3d\uff5b\uff5d\uff5f\uff60\uff62\uff63";
// U+2329 and U+232A close each other's canonical equivalents U+3008 and
// U+3009 as well; a closing bracket is matched by its canonical form.
function canonicalBracket(code) {
  return code === 0x232a ? 0x3009 : code;
}

function bidiKindOf(ch) {
  const code = ch.codePointAt(0);
  if (PARAGRAPH_SEPARATOR.test(ch)) {
    return BIDI_PARAGRAPH_END;
  }
  if (code >= 0x2066 && code <= 0x2069) {
    return BIDI_ISOLATE_LEFT + (code - 0x2066);
  }
  if (code >= 0x202a && code <= 0x202e && code !== 0x202c) {
    return BIDI_EMBEDDING;
  }
  if (EUROPEAN_DIGITS.test(ch)) {
    return BIDI_DIGIT;
  }
  if (ARABIC_DIGITS.test(ch)) {
    return BIDI_ARABIC_DIGIT;
  }
  if (RIGHT_LETTERS.test(ch)) {
    return BIDI_RIGHT;
  }
  if (LEFT_LETTERS.test(ch)) {
    return BIDI_LEFT;
  }
  return BIDI_OTHER;
}

// The kind of every code point below U+10000, and the closing bracket of
// each opening one; made the first time a tail is needed.
let bidiKinds = null;
let closingOf = null;

function bidiKind(code) {
  if (bidiKinds === null) {
    bidiKinds = new Uint8Array(0x10000);
    for (let code = 0; code < 0x10000; ++code) {
      bidiKinds[code] = bidiKindOf(String.fromCharCode(code));
    }
    closingOf = new Uint16Array(0x10000);
    for (let i = 0; i < BRACKET_PAIRS.length; i += 2) {
      const opening = BRACKET_PAIRS.charCodeAt(i);
      const closing = BRACKET_PAIRS.charCodeAt(i + 1);
      bidiKinds[opening] = BIDI_OPENING;
      bidiKinds[closing] = BIDI_CLOSING;
      closingOf[opening] = canonicalBracket(closing);
    }
  }
  return code < 0x10000 ? bidiKinds[code] : bidiKindOf(String.fromCodePoint(code));
}

// Where the isolate whose content begins at `i` ends: just after its
// U+2069, or -1 when the paragraph ends first.
function isolateEnd(text, i) {
  for (let depth = 1; i < text.length; ) {
    const code = text.codePointAt(i);
    i += code > 0xffff ? 2 : 1;
    const kind = bidiKind(code);
    if (kind === BIDI_PARAGRAPH_END) {
      return -1;
    }
    if (kind === BIDI_ISOLATE_END && --depth === 0) {
      return i;
    }
    if (kind >= BIDI_ISOLATE_LEFT && kind <= BIDI_ISOLATE_FIRST) {
      ++depth;
    }
  }
  return -1;
}

// The characters that stand for each direction of the tail, by the kind
// that showed it: letters as the marks U+200E and U+200F of no width,
// digits as digits of their own kind.
const TAIL_MARKS = ["", "\u200e", "\u200f", "0", "\u0660"];

// One isolating run of the paragraph: the opening brackets not yet closed
// (the closing bracket they wait for, plus 0x10000 for one before the cut),
// how many of them lie before the cut, whether more than 63 were open at
// once (which ends bracket pairing in the run), the direction of its last
// letter and of the last letter that the tail leaves in it, the directions
// met since the tail last wrote for it, with their characters, and, for a
// first-strong isolate, whether its first letter is yet to come.
function isolatingRun(right, firstStrong) {
  const direction = right ? BIDI_RIGHT : BIDI_LEFT;
  return {
    openers: [],
    waiting: 0,
    full: false,
    last: direction,
    written: direction,
    met: 0,
    marks: "",
    undecided: firstStrong,
  };
}

// Writes what a run met since the tail last wrote for it, ending in the
// direction of its last letter, so that digits after it take theirs from
// the same letter as in the text, and starts afresh.
function takeMarks(run) {
  let marks = run.marks;
  if (run.last !== run.written) {
    marks += TAIL_MARKS[run.last];
    run.written = run.last;
  }
  run.met = 0;
  run.marks = "";
  return marks;
}

// The tail of `text` cut at `cut` inside the paragraph that begins at
// `start` (see above), or "" where it does not apply.
function bidiTail(text, start, cut) {
  const runs = [isolatingRun(false, false)];
  let tail = "";
  for (let i = start; i < text.length; ) {
    const code = text.codePointAt(i);
    const before = i < cut;
    i += code > 0xffff ? 2 : 1;
    const kind = bidiKind(code);
    const run = runs[runs.length - 1];
    if (kind === BIDI_PARAGRAPH_END) {
      break;
    }
    if (kind === BIDI_EMBEDDING) {
      return "";
    }
    if (kind >= BIDI_ISOLATE_LEFT && kind <= BIDI_ISOLATE_FIRST) {
      if (!before) {
        // Nothing in an isolate that begins after the cut orders anything
        // before it; one that the paragraph does not close ends the run.
        i = isolateEnd(text, i);
        if (i < 0) {
          break;
        }
      } else if (runs.length > 120) {
        return "";
      } else {
        // A first-strong isolate takes its direction from its first letter.
        // Where that comes after the cut, the tail holds it (see `decides`);
        // the digits before it, whose direction it decides, the tail writes
        // as the same "0" either way.
        runs.push(isolatingRun(kind === BIDI_ISOLATE_RIGHT, kind === BIDI_ISOLATE_FIRST));
      }
      continue;
    }
    if (kind === BIDI_ISOLATE_END) {
      if (runs.length > 1) {
        if (!before) {
          tail += takeMarks(run) + "\u2069";
        }
        runs.pop();
      }
      continue;
    }
    if (kind === BIDI_OPENING) {
      if (!run.full) {
        if (run.openers.length === 63) {
          run.full = true;
        } else {
          run.openers.push(closingOf[code] + (before ? 0x10000 : 0));
          run.waiting += before ? 1 : 0;
        }
      }
      continue;
    }
    if (kind === BIDI_CLOSING) {
      const closing = canonicalBracket(code);
      for (let k = run.full ? -1 : run.openers.length - 1; k >= 0; --k) {
        if ((run.openers[k] & 0xffff) === closing) {
          if (!before && run.openers[k] > 0xffff) {
            tail += takeMarks(run) + String.fromCharCode(code);
          }
          for (const opener of run.openers.splice(k)) {
            run.waiting -= opener > 0xffff ? 1 : 0;
          }
          break;
        }
      }
      continue;
    }
    let direction = BIDI_OTHER;
    let decides = false;
    if (kind === BIDI_LEFT || kind === BIDI_RIGHT) {
      run.last = kind;
      run.written = before ? kind : run.written;
      direction = kind;
      decides = run.undecided;
      run.undecided = false;
    } else if (kind === BIDI_DIGIT) {
      direction = run.last === BIDI_LEFT ? BIDI_LEFT : BIDI_RIGHT;
    } else if (kind === BIDI_ARABIC_DIGIT) {
      direction = BIDI_RIGHT;
    }
    if (direction === BIDI_OTHER || before) {
      continue;
    }
    // The first letter of a first-strong isolate gives it its direction: the
    // tail holds it as a letter even after digits of the same direction.
    if ((run.met & direction) === 0 || decides) {
      run.met |= direction;
      run.marks += TAIL_MARKS[kind];
      run.written = kind === BIDI_DIGIT || kind === BIDI_ARABIC_DIGIT ? run.written : kind;
    }
    // Once nothing before the cut waits for a bracket or an isolate to
    // close, and a direction after it is known, the rest changes nothing.
    if (runs.length === 1 && run.waiting === 0) {
      break;
    }
  }
  return tail + takeMarks(runs[runs.length - 1]);
}

// Watches the blocks cut inside a line. The engine reports a block when it
// has first laid it out and whenever its size changes (the window was made
// wider, say), each time before it paints, so a block is made to hold enough
// before it is seen. Nothing is laid out for it while the window is hidden.
const fitter = new ResizeObserver((entries) => fitCuts(entries.map((entry) => entry.target)));

// ------------------------------------------------------------------- the list

function entryFor(clip) {
  const li = document.createElement("li");
  li.className = "entry";

  const tag = document.createElement("span");
  tag.className = "tag tag-" + clip.category;
  tag.textContent = label(clip.category);
  li.appendChild(tag);

  const content = document.createElement("div");
  content.className = "content";
  const held = heldPart(clip.content, HELD_WHOLE);
  content.textContent = held.text;
  if (!held.done) {
    cuts.set(content, { text: clip.content, limit: HELD_WHOLE });
    fitter.observe(content);
  }
  content.title = "Click to copy";
  content.addEventListener("click", async () => {
    await invoke("copy_to_clipboard", { text: clip.content });
    flash(tag, "Copied!");
  });
  li.appendChild(content);

  if (typeof clip.cleaned === "string" && clip.cleaned !== "") {
    const clean = document.createElement("button");
    clean.className = "clean";
    clean.textContent = "Copy without trackers";
    clean.addEventListener("click", async () => {
      await invoke("copy_to_clipboard", { text: clip.cleaned });
      flash(clean, "Cleaned & copied!");
    });
    li.appendChild(clean);
  }

  return li;
}

function render() {
  // toLowerCase applies the full Unicode lower-case mapping without regard to
  // the locale, so the search ignores case beyond ASCII as well.
  const q = searchEl.value.toLowerCase();
  listEl.replaceChildren();
  fitter.disconnect();
  const visible =
    q === "" ? items : items.filter((clip) => clip.content.toLowerCase().includes(q));
  emptyEl.style.display = visible.length > 0 ? "none" : "block";
  const entries = document.createDocumentFragment();
  for (const clip of visible) {
    entries.appendChild(entryFor(clip));
  }
  listEl.appendChild(entries);
}

async function load() {
  items = await invoke("get_history");
  render();
}

listen("clipboard-new", (event) => {
  items.unshift(event.payload);
  render();
});

searchEl.addEventListener("input", render);

document.getElementById("clear").addEventListener("click", async () => {
  await invoke("clear_history");
  items = [];
  render();
});

load();
