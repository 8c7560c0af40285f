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
  // A long text's block holds only as much of it as it shows (held_part.js).
  showClipText(content, clip);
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
  forgetBlocks();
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
