// The style sheet and the script of every site: plain CSS and a small
// script of our own, no framework, nothing fetched. The script reads the
// page's data (a <script type="application/json" id="data"> element, never
// run) and draws nothing it did not get from there: the pixels and words
// for what the pointer is over, the cells a legend's word marks.
#include "inspect/operations/site/html.hpp"

namespace unpack::inspect {

// WriteSiteAssets writes this text as site.css. A const object at namespace scope is local to its
// file unless an extern declaration comes first, so the include above is needed for linking. The
// dark scheme resets the colours except --mark, whose value the script repeats as a literal for
// its canvas strokes: change both together. The canvas in .stack lies over the picture, and
// pointer-events: none lets the mouse reach the img below, where the script listens.
// image-rendering stands twice because a browser drops a value it does not know and otherwise
// takes the later one.
const char* const kSiteCss =
    R"css(:root { color-scheme: light dark; --ink: #1d1d22; --paper: #fbfbf8;
  --line: #c9c9c4; --soft: #6b6b70; --mark: #d0208f; --card: #ffffff; }
@media (prefers-color-scheme: dark) {
  :root { --ink: #e6e6e6; --paper: #1b1c20; --line: #3b3c42; --soft: #a0a0a8; --card: #24252b; } }
* { box-sizing: border-box; }
body { margin: 0; font: 15px/1.45 system-ui, sans-serif; color: var(--ink); background: var(--paper); }
nav { position: sticky; top: 0; z-index: 2; display: flex; flex-wrap: wrap; gap: .3em .9em;
  padding: .5em 1em; background: var(--card); border-bottom: 1px solid var(--line); }
nav a { color: inherit; text-decoration: none; }
nav a:hover, nav a.here { text-decoration: underline; }
nav a.here { font-weight: 600; }
nav .step { margin-left: auto; display: flex; gap: .9em; color: var(--soft); }
main { padding: .5em 1em 3em; max-width: 1400px; }
h1 { font-size: 1.4em; margin: .4em 0; }
h1 .name, .name { font-family: ui-monospace, monospace; font-weight: normal; color: var(--soft);
  overflow-wrap: anywhere; }
h1 .name { font-size: .7em; }
.meta { color: var(--soft); margin: .2em 0 .6em; }
table { border-collapse: collapse; }
td, th { padding: .15em .8em .15em 0; text-align: left; vertical-align: top; }
td + td { font-variant-numeric: tabular-nums; }
.good { color: #2f8f3a; } .bad { color: #c0392b; font-weight: 600; }
.problems { font-family: ui-monospace, monospace; font-size: .9em; }
.find { display: flex; flex-wrap: wrap; gap: .5em 1.5em; align-items: center; margin: .5em 0 1em; }
.find input { font: inherit; padding: .15em .4em; width: 12em; }
.items { list-style: none; padding: 0; margin: 0; display: grid; gap: .8em;
  grid-template-columns: repeat(auto-fill, minmax(180px, 1fr)); }
.item { background: var(--card); border: 1px solid var(--line); border-radius: 6px; padding: .5em;
  overflow: hidden; }
.item:focus, .item:target { outline: 3px solid var(--mark); }
.item .label { font-weight: 600; }
.item .name, .item .meta { font-size: .85em; margin: 0; }
.item audio { width: 100%; margin-top: .3em; }
.items:has(.hex) { grid-template-columns: repeat(auto-fill, minmax(560px, 1fr)); }
.hex { font: 12px/1.3 ui-monospace, monospace; margin: .4em 0 0; overflow-x: auto; }
img.thumb { display: block; max-width: 100%; height: auto; margin-bottom: .3em; }
img.thumb, img.pixels { image-rendering: crisp-edges; image-rendering: pixelated; }
.checker { background-color: #fff; background-image:
  linear-gradient(45deg, #c8c8c8 25%, transparent 25%, transparent 75%, #c8c8c8 75%),
  linear-gradient(45deg, #c8c8c8 25%, transparent 25%, transparent 75%, #c8c8c8 75%);
  background-size: 16px 16px; background-position: 0 0, 8px 8px; }
.zoom { margin: .4em 0; } .zoom button { font: inherit; min-width: 2em; }
.views { display: flex; flex-wrap: wrap; gap: 1em; align-items: flex-start; }
.view { margin: 0; } .view figcaption { color: var(--soft); font-size: .9em; }
.stack { position: relative; line-height: 0; }
.stack canvas { position: absolute; left: 0; top: 0; pointer-events: none; }
img.pixels { display: block; cursor: crosshair; }
.info { font-family: ui-monospace, monospace; min-height: 1.6em; margin: .6em 0;
  display: flex; gap: .5em; align-items: center; flex-wrap: wrap; }
.swatch { display: inline-block; width: 1em; height: 1em; border: 1px solid var(--line);
  vertical-align: -.15em; margin-right: .3em; }
.legends { display: flex; flex-wrap: wrap; gap: 2em; align-items: flex-start; }
.legend { font-family: ui-monospace, monospace; font-size: .9em; }
.legend caption { text-align: left; font-weight: 600; font-family: system-ui, sans-serif; }
.legend tr[data-word] { cursor: pointer; }
.legend tr[data-word]:hover, .legend tr[data-word]:focus { background: var(--line); outline: none; }
.legend tr.chosen, .legend tr.chosen:focus { background: var(--mark); color: #fff; }
.difference { border-top: 1px solid var(--line); padding: .6em 0; }
.difference h2 { font-size: 1.05em; margin: .2em 0; font-family: ui-monospace, monospace; }
kbd { border: 1px solid var(--line); border-radius: 3px; padding: 0 .3em; font-size: .9em; }
)css";

// Pixels are two hex digits each, row after row: pixel (3, 2) of a view 64 wide is i = 131,
// characters 262 and 263; a palette colour takes six. Map words are numbers, indexed [plane][i].
// Each .view needs a data-view index into data.views, an img, and a section or main around it with
// an .info, or the script stops with an error. Zoom stays within 1 to 32. Choosing the chosen
// legend row again clears the marks. `current` counts visible items only, and a jump clears the
// filter first because a hidden item cannot take focus.
const char* const kSiteJs = R"js("use strict";
(function () {
  const dataNode = document.getElementById("data");
  const data = dataNode ? JSON.parse(dataNode.textContent) : {};
  const palette = data.palette || "";
  let zoom = data.zoom || 1;
  let chosen = null;  // {plane, word} of the legend

  const hex = (n, digits) => "0x" + n.toString(16).padStart(digits, "0");
  const byteAt = (text, i) => parseInt(text.substr(2 * i, 2), 16);
  const colourOf = (index) => "#" + palette.substr(6 * index, 6);

  function say(info, swatch, text) {
    info.textContent = "";
    if (swatch) {
      const box = document.createElement("span");
      box.className = "swatch";
      box.style.background = swatch;
      info.appendChild(box);
    }
    info.appendChild(document.createTextNode(text));
  }

  // What the pixel or cell (x, y) of a view holds.
  function describe(view, x, y) {
    const i = y * view.w + x;
    const where = "x " + x + ", y " + y + ": ";
    if (view.type === "image" && view.pixels === undefined)
      return [null, "x " + x + ", y " + y + " (the picture is too large to tell its pixels)"];
    if (view.type === "image") {
      const now = byteAt(view.pixels, i);
      const shown = (n) => n === view.clear ? n + " (" + hex(n, 2) + ") transparent"
                                            : n + " (" + hex(n, 2) + ") " + colourOf(n);
      if (view.before !== undefined) {
        const was = byteAt(view.before, i);
        return [colourOf(now), where + "index " + shown(was) + (was === now ? "" : " \u2192 " + shown(now))];
      }
      return [colourOf(now), where + "index " + shown(now)];
    }
    const words = view.words || data.words;
    const parts = [0, 1].map((p) => {
      const now = words[p][i];
      let text = "plane " + p + " word " + now + " (" + hex(now, 4) + ")";
      if (view.before) {
        const was = view.before[p][i];
        if (was !== now) text = "plane " + p + " word " + was + " (" + hex(was, 4) + ") \u2192 " + now + " (" + hex(now, 4) + ")";
      }
      return text;
    });
    return [null, where + parts.join(", ")];
  }

  const figures = Array.from(document.querySelectorAll(".view"));
  function sizeViews() {
    for (const figure of figures) {
      const view = data.views[Number(figure.dataset.view)];
      const img = figure.querySelector("img");
      img.style.width = view.w * zoom + "px";
      img.style.height = view.h * zoom + "px";
      drawMarks(figure, view);
    }
    for (const level of document.querySelectorAll(".zoom-level")) level.textContent = zoom + "\u00d7";
  }
  function drawMarks(figure, view) {
    const canvas = figure.querySelector("canvas");
    if (!canvas) return;
    canvas.width = view.w * zoom;
    canvas.height = view.h * zoom;
    const context = canvas.getContext("2d");
    context.clearRect(0, 0, canvas.width, canvas.height);
    if (!chosen || view.type !== "map") return;
    const plane = (view.words || data.words)[chosen.plane];
    context.lineWidth = Math.max(1, zoom / 4);
    for (let i = 0; i < plane.length; ++i) {
      if (plane[i] !== chosen.word) continue;
      const x = (i % view.w) * zoom, y = Math.floor(i / view.w) * zoom;
      context.fillStyle = "rgba(255, 255, 255, 0.55)";
      context.fillRect(x, y, zoom, zoom);
      context.strokeStyle = "#d0208f";
      context.strokeRect(x + 0.5, y + 0.5, zoom - 1, zoom - 1);
    }
  }
  function setZoom(step) {
    zoom = Math.min(32, Math.max(1, zoom + step));
    sizeViews();
  }

  for (const figure of figures) {
    const view = data.views[Number(figure.dataset.view)];
    const img = figure.querySelector("img");
    const info = figure.closest("section, main").querySelector(".info");
    const idle = info.textContent;
    img.addEventListener("mousemove", (event) => {
      const box = img.getBoundingClientRect();
      const x = Math.min(view.w - 1, Math.max(0, Math.floor((event.clientX - box.left) * view.w / box.width)));
      const y = Math.min(view.h - 1, Math.max(0, Math.floor((event.clientY - box.top) * view.h / box.height)));
      const [swatch, text] = describe(view, x, y);
      say(info, swatch, text);
    });
    img.addEventListener("mouseleave", () => say(info, null, idle));
  }
  for (const button of document.querySelectorAll(".zoom-in")) button.addEventListener("click", () => setZoom(1));
  for (const button of document.querySelectorAll(".zoom-out")) button.addEventListener("click", () => setZoom(-1));
  if (figures.length) sizeViews();

  for (const box of document.querySelectorAll(".swatch[data-colour]")) box.style.background = box.dataset.colour;
  function choose(row) {
    const plane = Number(row.closest(".legend").dataset.plane), word = Number(row.dataset.word);
    const same = chosen && chosen.plane === plane && chosen.word === word;
    for (const other of document.querySelectorAll(".legend tr.chosen")) other.classList.remove("chosen");
    chosen = same ? null : { plane, word };
    if (!same) row.classList.add("chosen");
    for (const figure of figures) drawMarks(figure, data.views[Number(figure.dataset.view)]);
  }
  for (const row of document.querySelectorAll(".legend tr[data-word]")) {
    row.addEventListener("click", () => choose(row));
    row.addEventListener("keydown", (event) => { if (event.key === "Enter" || event.key === " ") { event.preventDefault(); choose(row); } });
  }

  // A kind's page: the filter, the jump, and moving between the items.
  const items = Array.from(document.querySelectorAll(".items > .item"));
  const filter = document.querySelector(".filter"), jump = document.querySelector(".jump");
  const shown = document.querySelector(".find .shown");
  let current = -1;
  function visible() { return items.filter((item) => !item.hidden); }
  function applyFilter() {
    const words = filter.value.toLowerCase();
    for (const item of items) item.hidden = words !== "" && !item.dataset.name.toLowerCase().includes(words);
    if (shown) shown.textContent = visible().length + " of " + items.length + " shown";
  }
  function focusItem(item) {
    item.tabIndex = -1;
    item.focus();
    item.scrollIntoView({ block: "nearest" });
    current = visible().indexOf(item);
  }
  if (filter) filter.addEventListener("input", applyFilter);
  if (jump) jump.addEventListener("change", () => {
    const item = items.find((candidate) => candidate.dataset.number === String(Number(jump.value)));
    if (!item) { if (shown) shown.textContent = "no item " + jump.value + " here"; return; }
    if (item.dataset.href) { location.href = item.dataset.href; return; }
    if (filter) { filter.value = ""; applyFilter(); }
    focusItem(item);
  });
  function step(by) {
    if (items.length) {
      const list = visible();
      if (!list.length) return;
      focusItem(list[Math.min(list.length - 1, Math.max(0, current + by))]);
      return;
    }
    const link = document.querySelector(by > 0 ? 'a[rel="next"]' : 'a[rel="prev"]');
    if (link) location.href = link.href;
  }
  document.addEventListener("keydown", (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    if (event.target.matches && event.target.matches("input")) {
      if (event.key === "Escape") event.target.blur();
      return;
    }
    if (event.key === "ArrowRight" || event.key === "n") step(1);
    else if (event.key === "ArrowLeft" || event.key === "p") step(-1);
    else if ((event.key === "+" || event.key === "=") && figures.length) setZoom(1);
    else if (event.key === "-" && figures.length) setZoom(-1);
    else if (event.key === "/" && filter) { event.preventDefault(); filter.focus(); }
    else if (event.key === "Enter" && items.length && current >= 0) {
      const item = visible()[current];
      if (item && item.dataset.href) location.href = item.dataset.href;
    } else return;
  });
  if (filter) applyFilter();
})();
)js";

}  // namespace unpack::inspect
