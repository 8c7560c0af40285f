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

// An entry's content block shows at most 110px of its text (styles.css):
// with lines of 18.85px, or of the 18px that the engine rounds them down to,
// six lines and the top of a seventh. The engine lays out all of a block's
// text however much of it is hidden, which for a text of megabytes takes
// seconds at every redraw. So the block of a long text holds only its start:
// as much as makes the block look the same, pixel for pixel, as with the
// whole text. The clip keeps its whole text, for the search and the copy.

// A text of at most this many UTF-16 code units is held whole.
const HELD_WHOLE = 4096;
// Whole lines that a block holds of a longer text: the seven it shows, the
// seventh in part, and one more, so that the lines shown are laid out with
// what follows them and the line of the cut lies a whole line below the
// block, too far for its glyphs to reach up into it.
const HELD_LINES = 8;
// A block cut inside a line holds enough once its text is taller than eight
// and a half lines of 18.85px: eight lines are not (at 18 or 18.85px a
// line), nine are, so the cut lies on the ninth line or lower.
const HELD_HEIGHT = (HELD_LINES + 0.5) * 18.85;

// Code points whose direction is right to left (Hebrew, Arabic and the other
// scripts of those ranges, Arabic digits) and the controls that make text run
// right to left.
const RIGHT_TO_LEFT =
  /[\u0590-\u08ff\u200f\u202b\u202e\u2067\u2068\ufb1d-\ufdff\ufe70-\ufefe\u{10800}-\u{10fff}\u{1e800}-\u{1efff}]/u;
// What ends a run of characters of no direction of their own (blanks,
// punctuation, digits): a letter, or a line break, which ends the paragraph.
const RUN_END = /[\p{L}\n]/gu;

// What a content block holds of `text` when it may take at most `limit` code
// units of it, and whether that is exact at every width:
// - a text within the limit, whole;
// - else the text up to its eighth line break, when that lies within the
//   limit: each line takes at least one line height whatever the width, so
//   eight whole lines fill the block at every width;
// - else the text cut inside a line after `limit` code units (a surrogate
//   pair kept whole), which fills the block only where it is narrow enough
//   (fitCuts checks). In a text that runs right to left, blanks and
//   punctuation at the cut take their direction from the next letter, where
//   ever it lies, so the cut moves on to just after it.
function heldPart(text, limit) {
  if (text.length <= limit) {
    return { text, exact: true };
  }
  const last = text.charCodeAt(limit - 1);
  let head = text.slice(0, last >= 0xd800 && last < 0xdc00 ? limit - 1 : limit);
  let lines = 0;
  let lineEnd = -1;
  while (lines < HELD_LINES && (lineEnd = head.indexOf("\n", lineEnd + 1)) >= 0) {
    ++lines;
  }
  if (lines === HELD_LINES) {
    return { text: head.slice(0, lineEnd + 1), exact: true };
  }
  if (RIGHT_TO_LEFT.test(head)) {
    RUN_END.lastIndex = head.length;
    const next = RUN_END.exec(text);
    head = next ? text.slice(0, next.index + next[0].length) : text;
  }
  return { text: head, exact: head.length === text.length };
}

// The content blocks that hold a text cut inside a line, each with its clip's
// whole text and the limit it was cut at.
const cuts = new WeakMap();

// Makes each of `blocks` hold enough of its text at its present width: a
// block that is not yet taller than HELD_HEIGHT takes four times as much,
// until it is, or holds its text up to the eighth line break, or whole. What
// is enough at one width is enough at any narrower one, where each line holds
// less.
function fitCuts(blocks) {
  let open = blocks;
  while (open.length > 0) {
    // The first read lays the page out; the others read that layout. A
    // block out of the document has no height to go by.
    const short = open.filter((block) => block.isConnected && block.scrollHeight <= HELD_HEIGHT);
    for (const block of short) {
      const cut = cuts.get(block);
      cut.limit *= 4;
      const part = heldPart(cut.text, cut.limit);
      block.textContent = part.text;
      if (part.exact) {
        cuts.delete(block);
        fitter.unobserve(block);
      }
    }
    open = short.filter((block) => cuts.has(block));
  }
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
  if (!held.exact) {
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
