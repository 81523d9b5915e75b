// The view's one page: a canvas that draws the line segments of each event of /stream,
// the figures and finished games beside it, and for a replay its controls. The server
// works out every segment; the page only scales and draws them.
#include <string>

#include "strokes.h"
#include "viewserver.h"

namespace view {

namespace {

// fit() sets the scale, then firstFrame() fetches /stream synchronously with once=1; the hello
// event in the answer sets mode before the last line decides whether to connect, so a paused
// replay opens no lasting stream until a control asks for one. onEvent() keeps the newest frame in
// last, so a resize or a checkbox redraws without the server. Seeking, stepping, or changing speed
// while playing opens a new stream at current, and connect() closes the old one first. Screen
// units grow upward and canvas pixels downward, hence top minus y. withField() fills in the @...@
// marks.
const char PAGE[] = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>felsbot view</title>
<style>
  html, body { margin: 0; padding: 0; background: #000; color: #ccc; height: 100%;
               font: 14px/1.4 monospace; overflow: hidden; }
  #screen { position: absolute; left: 0; top: 0; background: #000; }
  #panel { position: absolute; top: 0; right: 0; width: 270px; padding: 10px 12px;
           box-sizing: border-box; height: 100%; overflow-y: auto; border-left: 1px solid #222; }
  h1 { font-size: 15px; color: #fff; margin: 0 0 8px 0; }
  table { border-collapse: collapse; width: 100%; }
  td { padding: 1px 0; vertical-align: top; }
  td.value { text-align: right; color: #fff; }
  #status { color: #8c8; margin-bottom: 8px; }
  #games { margin-top: 10px; font-size: 12px; }
  #games div { margin-bottom: 6px; color: #aaa; }
  #controls { display: none; margin: 8px 0; }
  #controls button { font: inherit; margin: 2px 1px; }
  #seek { width: 100%; }
  #pilotPanel { display: none; margin-top: 10px; }
  #pilotVerdict { font-size: 12px; color: #aaa; margin-bottom: 6px; }
  #pilotFigures div { margin-bottom: 4px; }
  #pilotFigures .name { color: #888; }
  #pilotFigures .value { color: #fff; }
  #legend { margin-bottom: 8px; }
  #legend span { display: inline-block; margin-right: 8px; font-size: 12px; white-space: nowrap; }
</style>
</head>
<body>
<canvas id="screen" width="@FIELD_WIDTH@" height="@FIELD_HEIGHT@"></canvas>
<div id="panel">
  <h1 id="title">felsbot view</h1>
  <div id="status">connecting</div>
  <div id="controls">
    <button id="back" title="one frame back (left arrow)">&#9664;|</button>
    <button id="play" title="play or pause (space)">play</button>
    <button id="forward" title="one frame on (right arrow)">|&#9654;</button>
    <select id="speed" title="speed">
      <option value="0.25">0.25x</option><option value="0.5">0.5x</option>
      <option value="1" selected>1x</option><option value="2">2x</option>
      <option value="4">4x</option><option value="8">8x</option>
    </select>
    <div><input id="seek" type="range" min="0" max="0" value="0"></div>
    <div><label><input id="overlay" type="checkbox"> decoder overlay</label></div>
    <div id="pilotSwitch" style="display: none"><label><input id="pilot" type="checkbox"> felspilot's view</label></div>
  </div>
  <table id="figures"></table>
  <div id="pilotPanel">
    <h1>felspilot</h1>
    <div id="pilotVerdict"></div>
    <div id="legend"></div>
    <div id="pilotFigures"></div>
  </div>
  <div id="games"></div>
</div>
<script>
"use strict";
const FIELD_WIDTH = @FIELD_WIDTH@, FIELD_HEIGHT = @FIELD_HEIGHT@, FIELD_TOP = @FIELD_TOP@, UNITS = 10;
const PANEL = 270;
// The pilot's inks: [red, green, blue, what it marks], by the ink number of each stroke.
const PILOT_INKS = @PILOT_INKS@;
const canvas = document.getElementById("screen");
const ctx = canvas.getContext("2d");
const $ = (id) => document.getElementById(id);
const query = new URLSearchParams(location.search);
let scale = 1;
let last = null;          // the newest frame event, redrawn when the window changes size
let source = null;
let mode = "";
let frames = 0;           // replay: frames in the recording
let current = Math.max(0, parseInt(query.get("frame") || "0", 10) || 0);
let playing = query.get("play") === "1";
let seeking = false;
$("overlay").checked = query.get("overlay") === "1";
$("pilot").checked = query.get("pilot") !== "0";
if (query.get("speed")) { $("speed").value = query.get("speed"); }

function fit() {
  const w = Math.max(160, window.innerWidth - PANEL);
  const h = Math.max(120, window.innerHeight);
  scale = Math.min(w / FIELD_WIDTH, h / FIELD_HEIGHT);
  canvas.width = Math.floor(FIELD_WIDTH * scale);
  canvas.height = Math.floor(FIELD_HEIGHT * scale);
  draw();
}

// One path per brightness level: lines stroked, dots (zero-length lines) filled.
function drawList(list, colour) {
  const lines = [], dots = [];
  for (let z = 0; z < 16; ++z) { lines.push(new Path2D()); dots.push(new Path2D()); }
  const k = scale / UNITS, top = FIELD_TOP * UNITS + UNITS;
  const radius = Math.max(1, 1.5 * scale);
  for (let i = 0; i + 4 < list.length; i += 5) {
    const x0 = list[i] * k, y0 = (top - list[i + 1]) * k;
    const x1 = list[i + 2] * k, y1 = (top - list[i + 3]) * k;
    const z = list[i + 4];
    if (x0 === x1 && y0 === y1) {
      dots[z].moveTo(x0 + radius, y0);
      dots[z].arc(x0, y0, radius, 0, 2 * Math.PI);
    } else {
      lines[z].moveTo(x0, y0);
      lines[z].lineTo(x1, y1);
    }
  }
  ctx.lineWidth = Math.max(1, 1.6 * scale);
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
  for (let z = 1; z < 16; ++z) {
    const style = "rgba(" + colour + "," + (z / 15).toFixed(3) + ")";
    ctx.strokeStyle = style;
    ctx.fillStyle = style;
    ctx.stroke(lines[z]);
    ctx.fill(dots[z]);
  }
}

// The pilot's strokes, one path per ink, at full strength.
function drawPilot(list) {
  const paths = PILOT_INKS.map(() => new Path2D());
  const k = scale / UNITS, top = FIELD_TOP * UNITS + UNITS;
  for (let i = 0; i + 4 < list.length; i += 5) {
    const ink = list[i + 4];
    if (ink <= 0 || ink >= paths.length) { continue; }
    paths[ink].moveTo(list[i] * k, (top - list[i + 1]) * k);
    paths[ink].lineTo(list[i + 2] * k, (top - list[i + 3]) * k);
  }
  ctx.lineWidth = Math.max(1, 1.6 * scale);
  ctx.lineCap = "round";
  for (let ink = 1; ink < paths.length; ++ink) {
    const [r, g, b] = PILOT_INKS[ink];
    ctx.strokeStyle = "rgb(" + r + "," + g + "," + b + ")";
    ctx.stroke(paths[ink]);
  }
}

function draw() {
  ctx.fillStyle = "#000";
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  if (!last) { return; }
  drawList(last.v, "255,255,255");
  if (mode !== "replay" || $("overlay").checked) { drawList(last.o, "48,255,96"); }
  if (last.p && $("pilot").checked) { drawPilot(last.p); }
}

function showPilot(figures) {
  const box = $("pilotFigures");
  box.textContent = "";
  for (const [name, value] of figures || []) {
    const div = document.createElement("div");
    const n = document.createElement("span");
    n.className = "name";
    n.textContent = name + ": ";
    const v = document.createElement("span");
    v.className = "value";
    v.textContent = String(value);
    div.appendChild(n);
    div.appendChild(v);
    box.appendChild(div);
  }
}

function showLegend() {
  const box = $("legend");
  box.textContent = "";
  for (let ink = 1; ink < PILOT_INKS.length; ++ink) {
    const [r, g, b, what] = PILOT_INKS[ink];
    const span = document.createElement("span");
    span.style.color = "rgb(" + r + "," + g + "," + b + ")";
    span.textContent = what;
    box.appendChild(span);
  }
}

function showFigures(figures) {
  const table = $("figures");
  table.textContent = "";
  for (const [name, value] of figures || []) {
    const row = table.insertRow();
    row.insertCell().textContent = name;
    const cell = row.insertCell();
    cell.className = "value";
    cell.textContent = String(value);
  }
}

function showGames(lines) {
  const box = $("games");
  box.textContent = "";
  if (!lines || lines.length === 0) { return; }
  const head = document.createElement("div");
  head.textContent = "games finished:";
  box.appendChild(head);
  for (const line of lines) {
    const div = document.createElement("div");
    div.textContent = line;
    box.appendChild(div);
  }
}

function onEvent(message) {
  const event = JSON.parse(message.data);
  if (event.type === "hello") {
    mode = event.mode;
    $("title").textContent = mode === "replay" ? "replay: " + event.file : "felsbot view: live";
    if (mode === "replay") {
      frames = event.frames;
      $("controls").style.display = "block";
      $("seek").max = String(Math.max(0, frames - 1));
      if (event.pilot !== undefined) {
        $("pilotSwitch").style.display = "block";
        $("pilotPanel").style.display = "block";
        $("pilotVerdict").textContent = event.pilot;
        showLegend();
      }
    }
    $("status").textContent = mode === "replay" ? "" : "connected";
    return;
  }
  if (event.type !== "frame") { return; }
  last = event;
  draw();
  showFigures(event.figures);
  if (event.pilot) { showPilot(event.pilot); }
  if (mode === "replay") {
    current = event.frame;
    if (!seeking) { $("seek").value = String(current); }
    if (playing && current >= frames - 1) { setPlaying(false, false); }
    $("status").textContent = (playing ? "playing" : "paused") + ", frame " + current +
                              " of " + frames;
    if (!playing) { close(); }
  } else {
    showGames(event.games);
  }
}

function close() {
  if (source) { source.close(); source = null; }
}

function streamQuery() {
  const params = new URLSearchParams();
  params.set("frame", String(current));
  params.set("play", playing ? "1" : "0");
  params.set("speed", $("speed").value);
  return params.toString();
}

// The first frame is fetched while the page loads, so it shows at once (and a screenshot
// of the loaded page has it).
function firstFrame() {
  try {
    const request = new XMLHttpRequest();
    request.open("GET", "/stream?" + streamQuery() + "&once=1", false);
    request.send();
    for (const block of request.responseText.split("\n\n")) {
      if (block.startsWith("data: ")) { onEvent({ data: block.slice(6) }); }
    }
  } catch (e) {
    // The stream that follows tries again.
  }
}

function connect() {
  close();
  source = new EventSource("/stream?" + streamQuery());
  source.onmessage = onEvent;
  source.onerror = () => {
    $("status").textContent = "no connection to the server; trying again";
    if (mode === "replay") {
      // A new stream starts at the frame shown, not where the old one began.
      close();
      setTimeout(connect, 1000);
    }
  };
}

function setPlaying(on, reconnect) {
  playing = on;
  $("play").textContent = on ? "pause" : "play";
  if (reconnect) { connect(); }
}

function step(delta) {
  setPlaying(false, false);
  current = Math.min(Math.max(0, current + delta), Math.max(0, frames - 1));
  connect();
}

$("play").onclick = () => {
  if (!playing && current >= frames - 1) { current = 0; }
  setPlaying(!playing, true);
};
$("back").onclick = () => step(-1);
$("forward").onclick = () => step(1);
$("speed").onchange = () => { if (playing) { connect(); } };
$("overlay").onchange = () => draw();
$("pilot").onchange = () => draw();
$("seek").oninput = () => { seeking = true; current = parseInt($("seek").value, 10); connect(); };
$("seek").onchange = () => { seeking = false; };
document.addEventListener("keydown", (e) => {
  if (mode !== "replay") { return; }
  if (e.key === " ") { $("play").onclick(); e.preventDefault(); }
  else if (e.key === "ArrowLeft") { step(-1); e.preventDefault(); }
  else if (e.key === "ArrowRight") { step(1); e.preventDefault(); }
});
window.addEventListener("resize", fit);
setPlaying(playing, false);
fit();
firstFrame();
if (mode !== "replay" || playing) { connect(); }
</script>
</body>
</html>
)PAGE";

// The pilot's inks as the pictures draw them, with the words of the legend.
std::string pilotInks() {
    // The position is the ink number, so a new ink needs its words at the same place here. Too
    // many entries fail to compile, but too few leave null pointers at the end, which must not be
    // appended to a std::string below. Entry 0 is a placeholder: the page's legend and its drawing
    // both start at ink 1.
    static const char* const WHAT[picture::PILOT_INKS] = {
        "",          "exact",  "being measured", "shots and their claims", "planned shot",
        "next wave", "threat", "way to go"};
    // The result is JavaScript source, not data parsed at run time: an array of arrays that stands
    // directly behind "const PILOT_INKS =" in the script. If ink 1 were coloured 10, 20, 30, its
    // entry would read [10, 20, 30, "exact"].
    std::string list = "[";
    // Ink 0 is written out too, although the page never draws it, because the script uses the ink
    // number of a stroke as the index into this list. Leaving it out would shift each colour and
    // legend text by one. The list's length is also the limit above which drawPilot() skips a
    // stroke.
    for (int ink = 0; ink < picture::PILOT_INKS; ++ink) {
        const picture::InkColour c = picture::pilotInkColour(ink);
        // The separator goes in front of each entry but the first, so no comma trails at the end.
        // The words are put between the quotes unescaped: a double quote, a backslash or a line
        // break in WHAT would change or break the script, and with it the whole page. The
        // std::to_string operand is what makes the chain a std::string concatenation, since two
        // plain literals cannot be added.
        list += (ink == 0 ? "[" : ", [") + std::to_string(c.red) + ", " + std::to_string(c.green) +
                ", " + std::to_string(c.blue) + ", \"" + WHAT[ink] + "\"]";
    }
    return list + "]";
}

// The field's size is the pictures' own, so the page and felsdump's pictures show the same.
std::string withField(std::string page) {
    // The @ signs are part of each mark, so the script's own constants keep their names: with a
    // width of 1024, "const FIELD_WIDTH = @FIELD_WIDTH@" would become "const FIELD_WIDTH = 1024".
    // The width and height occur twice, in the canvas tag and in the script, and must agree in
    // both, since fit() derives the scale from the script's copy and then resizes the canvas.
    const std::pair<const char*, int> fields[] = {{"@FIELD_WIDTH@", picture::FIELD_WIDTH},
                                                  {"@FIELD_HEIGHT@", picture::FIELD_HEIGHT},
                                                  {"@FIELD_TOP@", picture::FIELD_TOP}};
    for (const auto& [name, value] : fields) {
        // The search goes on from where the number was just put in. Its text holds no @, so it
        // cannot match a mark again and the loop ends once the last one is replaced. An offset
        // stays usable although the replacement changes the string's length and may move its
        // storage, which would invalidate an iterator.
        for (std::size_t at = page.find(name); at != std::string::npos; at = page.find(name, at)) {
            // The length is counted at run time because name is a plain pointer, whose sizeof
            // would be the pointer's own size. For "@FIELD_WIDTH@" it is 13, so both @ signs go as
            // well.
            page.replace(at, std::char_traits<char>::length(name), std::to_string(value));
        }
    }
    // One replacement is enough, as the mark stands in the page once, unlike the width and height.
    // It comes after the loop, so the words of the legend are not searched for the field's marks.
    const std::string inks = "@PILOT_INKS@";
    const std::size_t at = page.find(inks);
    // std::string::replace throws std::out_of_range for npos, so without this test a page that had
    // lost its mark would make viewPage() throw instead of being returned with the rest filled in.
    if (at != std::string::npos) {
        page.replace(at, inks.size(), pilotInks());
    }
    return page;
}

}  // namespace

// The handler for "/" calls this on the server's worker threads, possibly several at once. They
// share one string that is not changed after it is built, so reading it takes no lock, and the
// reference stays valid until the program's static objects are destroyed.
const std::string& viewPage() {
    // The page is built at the first call, and the language makes other threads that arrive
    // meanwhile wait for the finished string. Later calls skip the replacements. If building
    // throws, the next call tries again. The values filled in are therefore fixed for the life of
    // the process.
    static const std::string page = withField(PAGE);
    return page;
}

}  // namespace view
